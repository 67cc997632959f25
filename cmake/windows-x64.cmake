# Cross build for Windows x86-64 with Debian's mingw-w64, posix thread model (the win32 model of
# GCC 12 has no std::thread or std::mutex). scripts/windows.sh passes this file together with
# TARVIK_WINDOWS_ABH, the folder of the dependencies that scripts/windows-abhaengigkeiten.sh built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVIK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVIK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIK_MINGW}-g++-posix)
set(CMAKE_ASM_COMPILER ${TARVIK_MINGW}-gcc-posix)
set(CMAKE_RC_COMPILER ${TARVIK_MINGW}-windres)
set(CMAKE_AR ${TARVIK_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARVIK_MINGW}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${TARVIK_MINGW}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${TARVIK_MINGW}-objdump CACHE FILEPATH "")

# The dependencies travel into try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVIK_WINDOWS_ABH)
set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_MINGW})
if(TARVIK_WINDOWS_ABH)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TARVIK_WINDOWS_ABH})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread inside every program and module: with only
# -static-libgcc -static-libstdc++ each would still need libwinpthread-1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Built programs (test discovery, ctest) run under wine with a prefix of the build folder's own.
if(NOT TARVIK_WINEPREFIX)
  set(TARVIK_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-lauf.sh ${TARVIK_WINEPREFIX} ${TARVIK_WINDOWS_ABH}/bin)
