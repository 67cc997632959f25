# The suite's third-party libraries, all from Debian packages. Static archives are preferred so
# that a tool module carries everything but OpenSSL, which is bundled beside it as shared libraries.

if(WIN32)
  # The Windows build (cmake/windows-x64.cmake): everything from the folder that
  # scripts/windows-abhaengigkeiten.sh built from Debian's source packages. Its include/ holds
  # copies of Debian's Boost and fmt headers; no Linux system folder is on the include path.
  if(NOT TARVIK_WINDOWS_ABH OR NOT EXISTS ${TARVIK_WINDOWS_ABH}/fertig)
    message(FATAL_ERROR "TARVIK_WINDOWS_ABH nennt keinen fertigen Ordner von scripts/windows-abhaengigkeiten.sh")
  endif()
  find_package(Threads REQUIRED)
  set(OPENSSL_ROOT_DIR ${TARVIK_WINDOWS_ABH})
  set(OPENSSL_USE_STATIC_LIBS OFF)
  find_package(OpenSSL 3 REQUIRED)
  find_package(GTest REQUIRED)
  # The DLLs the modules load, under the names the payload carries.
  set(TARVIK_OPENSSL_SSL_DLL ${TARVIK_WINDOWS_ABH}/bin/libssl-3.dll)
  set(TARVIK_OPENSSL_CRYPTO_DLL ${TARVIK_WINDOWS_ABH}/bin/libcrypto-3.dll)

  find_library(ZSTD_STATIC NAMES libzstd.a REQUIRED)
  find_library(PCRE2_STATIC NAMES libpcre2-8.a REQUIRED)
  find_library(UTF8PROC_STATIC NAMES libutf8proc.a REQUIRED)
  find_path(HTTPLIB_INCLUDE httplib.h REQUIRED)
  # The allocator of the modules and test programs (core/zuteiler_win.cpp): the target
  # mimalloc-static, with the system libraries it needs.
  find_package(mimalloc 2 CONFIG REQUIRED)

  add_library(dep_kopf INTERFACE)
  target_include_directories(dep_kopf SYSTEM INTERFACE ${TARVIK_WINDOWS_ABH}/include)

  add_library(dep_zstd INTERFACE)
  target_link_libraries(dep_zstd INTERFACE ${ZSTD_STATIC} dep_kopf)

  # Boost.JSON header-only: its sources compiled once, here.
  file(WRITE ${CMAKE_BINARY_DIR}/boost_json_quelle.cpp "#include <boost/json/src.hpp>\n")
  add_library(dep_boost_json STATIC ${CMAKE_BINARY_DIR}/boost_json_quelle.cpp)
  target_link_libraries(dep_boost_json PUBLIC dep_kopf)

  add_library(dep_pcre2 INTERFACE)
  target_compile_definitions(dep_pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=8 PCRE2_STATIC)
  target_link_libraries(dep_pcre2 INTERFACE ${PCRE2_STATIC} dep_kopf)

  add_library(dep_utf8proc INTERFACE)
  target_compile_definitions(dep_utf8proc INTERFACE UTF8PROC_STATIC)
  target_link_libraries(dep_utf8proc INTERFACE ${UTF8PROC_STATIC} dep_kopf)

  add_library(dep_fmt INTERFACE)
  target_compile_definitions(dep_fmt INTERFACE FMT_HEADER_ONLY)
  target_link_libraries(dep_fmt INTERFACE dep_kopf)

  # The whole cpp-httplib header (the code is inline in it); the Windows sockets and the system
  # certificate store it uses.
  add_library(dep_httplib INTERFACE)
  target_include_directories(dep_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE})
  target_compile_definitions(dep_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(dep_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads
                        ws2_32 crypt32 cryptui)
else()
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  find_package(OpenSSL 3 REQUIRED)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)

  find_library(ZSTD_STATIC NAMES libzstd.a REQUIRED)
  find_library(BOOST_JSON_STATIC NAMES libboost_json.a REQUIRED)
  find_library(PCRE2_STATIC NAMES libpcre2-8.a REQUIRED)
  find_library(UTF8PROC_STATIC NAMES libutf8proc.a REQUIRED)
  find_path(HTTPLIB_INCLUDE httplib.h REQUIRED)
  # Debian builds cpp-httplib as a compiled shared library (the header only declares); there is no
  # static archive, so a module using it carries libcpp-httplib.so.0.11 in its payload.
  find_library(HTTPLIB_SHARED NAMES cpp-httplib REQUIRED)

  add_library(dep_zstd INTERFACE)
  target_link_libraries(dep_zstd INTERFACE ${ZSTD_STATIC})

  add_library(dep_boost_json INTERFACE)
  target_link_libraries(dep_boost_json INTERFACE ${BOOST_JSON_STATIC})

  add_library(dep_pcre2 INTERFACE)
  target_compile_definitions(dep_pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=8 PCRE2_STATIC)
  target_link_libraries(dep_pcre2 INTERFACE ${PCRE2_STATIC})

  add_library(dep_utf8proc INTERFACE)
  target_compile_definitions(dep_utf8proc INTERFACE UTF8PROC_STATIC)
  target_link_libraries(dep_utf8proc INTERFACE ${UTF8PROC_STATIC})

  # Debian ships fmt only as a shared library; the header-only form keeps the modules free of it.
  add_library(dep_fmt INTERFACE)
  target_compile_definitions(dep_fmt INTERFACE FMT_HEADER_ONLY)

  add_library(dep_httplib INTERFACE)
  target_include_directories(dep_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE})
  target_compile_definitions(dep_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(dep_httplib INTERFACE ${HTTPLIB_SHARED} OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
endif()

# Tests: one executable per area, each registered with CTest by gtest_discover_tests and listed
# in the global property TARVIK_TESTPROGRAMME (the Windows build's check of its files).
include(GoogleTest)
function(tarvik_test name)
  add_executable(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TARVIK_TESTPROGRAMME ${name})
  target_link_libraries(${name} PRIVATE tarvik_testhilfe GTest::gtest_main GTest::gmock)
  if(WIN32)
    target_compile_options(${name} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/testhilfe/umgebung_win.h")
    # The tests allocate as the modules do.
    target_link_libraries(${name} PRIVATE tarvik_zuteiler)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# Sources are listed by hand. Called at the end of a folder's CMakeLists: a .cpp file of the
# folder that none of its targets lists stops the configure step, so a new file is never left
# out of the build (and its tests out of the run) without anyone noticing. AUSSER names files
# another folder's targets compile; LIEFERUNG names files left out while TARVIK_LIEFERUNGEN is
# off (tests that run a deliverable).
function(tarvik_quellen_pruefen)
  cmake_parse_arguments(PARSE_ARGV 0 P "" "" "AUSSER;LIEFERUNG")
  if(NOT TARVIK_LIEFERUNGEN)
    list(APPEND P_AUSSER ${P_LIEFERUNG})
  endif()
  file(GLOB _vorhanden RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  get_property(_ziele DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(_gelistet "")
  foreach(_ziel ${_ziele})
    get_target_property(_quellen ${_ziel} SOURCES)
    foreach(_q ${_quellen})
      get_filename_component(_q ${_q} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND _gelistet ${_q})
    endforeach()
  endforeach()
  foreach(_datei ${_vorhanden})
    if(NOT ${CMAKE_CURRENT_SOURCE_DIR}/${_datei} IN_LIST _gelistet AND NOT _datei IN_LIST P_AUSSER)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_datei} gehoert zu keinem Ziel: in die Quellenliste von ${CMAKE_CURRENT_LIST_FILE} eintragen")
    endif()
  endforeach()
endfunction()
