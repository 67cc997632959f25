# Turning a tool module into its deliverable, one self-extracting executable.
#
# tarvik_modul(<target>)
#   For a SHARED or MODULE library target that defines
#   extern "C" int run_code(int argc, char** argv, const char* module_path).
#   Names the file without the "lib" prefix (<target>.so, on Windows <target>.dll), links
#   libstdc++ and libgcc statically and exports nothing but run_code. On Linux it compiles with
#   hidden visibility, keeps the symbols of all static libraries local and sets the run path
#   $ORIGIN, so the OpenSSL libraries that the payload places beside the module (libssl.so.3,
#   libcrypto.so.3) are the ones it loads; on Windows the launcher loads the DLL so that its
#   DLLs are looked for in its own folder (libssl-3.dll, libcrypto-3.dll) and the system's.
#
# tarvik_lieferung(<deliverable name> MODUL <module target> EINTRAG <entry file name>
#                  [OPENSSL SSL CRYPTO | OPENSSL CRYPTO | OPENSSL KEINE]
#                  [BIBLIOTHEKEN <shared library file> ...]
#                  [DATEIEN <source path> <entry name> ...] [AUSGABE <folder>]
#                  [BESCHREIBUNG <text>])
#   Builds the executable ${CMAKE_BINARY_DIR}/bin/<deliverable name> (target <deliverable name>,
#   <deliverable name>.exe on Windows), or <folder>/<deliverable name> for test programs, which
#   stay out of bin/: the launcher with an attached payload holding, in this order, the module
#   under the name EINTRAG, the OpenSSL libraries (Linux: libssl.so.3 and libcrypto.so.3, the
#   files OpenSSL::SSL and OpenSSL::Crypto resolve to; Windows: libcrypto-3.dll and
#   libssl-3.dll from OpenSSL's bin folder), and the DATEIEN pairs. Entry names may contain "/"
#   to place a file in a subdirectory. BESCHREIBUNG is the file description of the Windows
#   version information (default: the deliverable's name).
#   OPENSSL names the OpenSSL libraries the module loads (default both); a module that loads
#   fewer carries fewer, since every start unpacks all of them.
#   BIBLIOTHEKEN names further shared libraries the module loads: each is carried under its
#   soname together with every library it loads in turn that a base system may lack (anything
#   but the C library's own: libc, libm, libpthread, libdl, librt and the loader), found with
#   ldd when configuring. Their run path is set to $ORIGIN in the copy that is packed, so each
#   finds its own dependencies beside it, as the module does. On Windows each is a DLL carried
#   under its file name.
#   Source paths are taken relative to the calling folder. The target's properties
#   TARVIK_EINTRAEGE (the entry names in the payload's order) and TARVIK_DATEIEN (the DATEIEN
#   pairs with absolute source paths) tell what the payload carries.
#
# The lower-level tarvik_starter(<target> AUSGABE <folder> ... ) used by both accepts either
#   EINTRAEGE <source path> <entry name> ...   (packed by tarvik_packer) or
#   RAHMEN <zstd frame file>                   (a frame made elsewhere, wrapped unchanged);
#   ZIELE <target> ... names targets whose files are packed, so they are built first;
#   BESCHREIBUNG as above. The tests use it for payloads without the OpenSSL libraries.
#
# A Windows deliverable is a console program with a wide program entry, the application
# manifest of launcher/windows/tarvik.manifest and the version information of
# launcher/windows/version.rc.in. In a cross build the packer runs through the cross-compiling
# emulator (wine), since it is built for the target as everything else.

set(_TARVIK_LIEFERUNG_WURZEL ${CMAKE_CURRENT_LIST_DIR}/..)
if(NOT WIN32)
  find_program(TARVIK_PATCHELF patchelf REQUIRED)
endif()

function(tarvik_modul ziel)
  # Windows: a DLL named <target>.dll whose one export is run_code (marked dllexport by the
  # header); libstdc++, libgcc and winpthread are inside it through the toolchain's -static.
  if(WIN32)
    set_target_properties(${ziel} PROPERTIES PREFIX "")
    target_compile_options(${ziel} PRIVATE
      "SHELL:-include ${_TARVIK_LIEFERUNG_WURZEL}/launcher/modul_eintritt.h")
    # Nothing a static library marks for export leaves the module either.
    target_link_options(${ziel} PRIVATE -Wl,--exclude-all-symbols)
    # operator new and delete from mimalloc (core/zuteiler_win.cpp), as an object of the module.
    target_link_libraries(${ziel} PRIVATE tarvik_zuteiler)
    return()
  endif()
  set(_exporte ${CMAKE_BINARY_DIR}/tarvik_modul_exporte.map)
  if(NOT EXISTS ${_exporte})
    file(WRITE ${_exporte} "{\n  global: run_code;\n  local: *;\n};\n")
  endif()
  set_target_properties(${ziel} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON
    LINK_DEPENDS ${_exporte})
  target_compile_options(${ziel} PRIVATE
    "SHELL:-include ${_TARVIK_LIEFERUNG_WURZEL}/launcher/modul_eintritt.h")
  # --no-as-needed keeps libcrypto.so.3 a direct dependency of the module even when only libssl
  # uses it, so the run path finds both beside the module.
  target_link_options(${ziel} PRIVATE
    -static-libstdc++ -static-libgcc
    -Wl,--exclude-libs,ALL
    -Wl,--version-script=${_exporte}
    -Wl,--enable-new-dtags
    -Wl,--no-as-needed)
endfunction()

# The launcher depends on nothing but the C library: no exceptions, no run-time type
# information, and whatever libgcc or libstdc++ code the compiler still asks for is linked in.
function(tarvik_launcher_optionen ziel)
  target_compile_options(${ziel} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  target_link_options(${ziel} PRIVATE -static-libgcc -static-libstdc++)
endfunction()

function(tarvik_starter ziel)
  cmake_parse_arguments(PARSE_ARGV 1 S "" "AUSGABE;RAHMEN;STUFE;BESCHREIBUNG" "EINTRAEGE;ZIELE")
  if(NOT S_AUSGABE)
    message(FATAL_ERROR "tarvik_starter(${ziel}): AUSGABE fehlt")
  endif()
  set(_block ${CMAKE_CURRENT_BINARY_DIR}/${ziel}.nutzlast)
  set(_asm ${CMAKE_CURRENT_BINARY_DIR}/${ziel}_nutzlast.S)
  # The target name (not its file) lets CMake put the cross-compiling emulator in front.
  set(_packer tarvik_packer)
  if(WIN32)
    list(APPEND _packer --windows)
  endif()
  if(S_RAHMEN)
    set(_befehl ${_packer} --rahmen ${S_RAHMEN} ${_block} ${_asm})
    set(_abh ${S_RAHMEN})
  else()
    list(LENGTH S_EINTRAEGE _n)
    math(EXPR _rest "${_n} % 2")
    if(_n EQUAL 0 OR NOT _rest EQUAL 0)
      message(FATAL_ERROR "tarvik_starter(${ziel}): EINTRAEGE braucht Paare aus Quelle und Name")
    endif()
    set(_stufe "")
    if(S_STUFE)
      set(_stufe --stufe ${S_STUFE})
    endif()
    set(_befehl ${_packer} ${_stufe} ${_block} ${_asm} ${S_EINTRAEGE})
    set(_abh "")
    math(EXPR _letzter "${_n} - 1")
    foreach(_i RANGE 0 ${_letzter} 2)
      list(GET S_EINTRAEGE ${_i} _quelle)
      list(APPEND _abh ${_quelle})
    endforeach()
  endif()
  add_custom_command(
    OUTPUT ${_block} ${_asm}
    COMMAND ${_befehl}
    DEPENDS tarvik_packer ${S_ZIELE} ${_abh}
    COMMENT "Nutzlast fuer ${ziel}"
    VERBATIM)
  set_source_files_properties(${_asm} PROPERTIES GENERATED TRUE OBJECT_DEPENDS ${_block})
  if(WIN32)
    if(NOT S_BESCHREIBUNG)
      set(S_BESCHREIBUNG ${ziel})
    endif()
    set(TARVIK_MANIFEST ${_TARVIK_LIEFERUNG_WURZEL}/launcher/windows/tarvik.manifest)
    set(TARVIK_BESCHREIBUNG ${S_BESCHREIBUNG})
    set(TARVIK_INTERN ${ziel})
    set(TARVIK_ORIGINAL ${ziel}.exe)
    set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${ziel}_version.rc)
    configure_file(${_TARVIK_LIEFERUNG_WURZEL}/launcher/windows/version.rc.in ${_rc} @ONLY)
    set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS ${TARVIK_MANIFEST})
    add_executable(${ziel} ${_TARVIK_LIEFERUNG_WURZEL}/launcher/start.cpp
                   ${_TARVIK_LIEFERUNG_WURZEL}/launcher/eintritt_win.cpp ${_asm} ${_rc})
    # wmain: the C runtime hands over the arguments in UTF-16.
    target_link_options(${ziel} PRIVATE -municode)
  else()
    add_executable(${ziel} ${_TARVIK_LIEFERUNG_WURZEL}/launcher/start.cpp
                   ${_TARVIK_LIEFERUNG_WURZEL}/launcher/eintritt_posix.cpp ${_asm})
  endif()
  target_link_libraries(${ziel} PRIVATE tarvik_launcher_kern)
  set_target_properties(${ziel} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${S_AUSGABE})
  tarvik_launcher_optionen(${ziel})
endfunction()

# The DLLs of OpenSSL 3 that a Windows module imports, from the bin folder of the dependencies
# the build was given (TARVIK_WINDOWS_ABH), else the one beside OpenSSL's include folder: that
# one is a cached result and may still name the folder of an earlier set of dependencies.
# <ergebnis> gets pairs of file and entry name, libcrypto before libssl.
function(tarvik_openssl_dlls ergebnis)
  if(TARVIK_WINDOWS_ABH)
    set(_wurzel ${TARVIK_WINDOWS_ABH})
  else()
    get_filename_component(_wurzel ${OPENSSL_INCLUDE_DIR} DIRECTORY)
  endif()
  set(_paare "")
  foreach(_bib CRYPTO SSL)
    if(NOT _bib IN_LIST ARGN)
      continue()
    endif()
    string(TOLOWER ${_bib} _name)
    set(_dll ${_wurzel}/bin/lib${_name}-3.dll)
    if(NOT EXISTS ${_dll})
      message(FATAL_ERROR "tarvik_openssl_dlls: ${_dll} fehlt")
    endif()
    list(APPEND _paare ${_dll} lib${_name}-3.dll)
  endforeach()
  set(${ergebnis} ${_paare} PARENT_SCOPE)
endfunction()

# Libraries every system has that runs the launcher: the C library and its parts.
set(TARVIK_GRUNDSYSTEM "^(linux-vdso|ld-linux-x86-64|libc|libm|libpthread|libdl|librt)\\.so")

# <ergebnis>: pairs of real file and soname for each library and everything it loads outside
# TARVIK_GRUNDSYSTEM, each soname once.
function(tarvik_bibliotheken ergebnis)
  set(_paare "")
  set(_namen "")
  foreach(_bib ${ARGN})
    file(REAL_PATH ${_bib} _echt)
    execute_process(COMMAND readelf -d ${_echt} OUTPUT_VARIABLE _dyn RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT _dyn MATCHES "Library soname: \\[([^]]+)\\]")
      message(FATAL_ERROR "tarvik_bibliotheken: ${_echt} hat keinen soname")
    endif()
    set(_wer ${CMAKE_MATCH_1})
    execute_process(COMMAND ldd ${_echt} OUTPUT_VARIABLE _ldd RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR _ldd MATCHES "not found")
      message(FATAL_ERROR "tarvik_bibliotheken: ldd ${_echt} findet nicht alles:\n${_ldd}")
    endif()
    set(_liste "${_wer} => ${_echt}")
    string(REGEX MATCHALL "[^\t\n ]+ => /[^ \n]+" _zeilen "${_ldd}")
    list(APPEND _liste ${_zeilen})
    foreach(_z ${_liste})
      string(REGEX MATCH "^([^ ]+) => (.+)$" _ ${_z})
      set(_name ${CMAKE_MATCH_1})
      set(_pfad ${CMAKE_MATCH_2})
      if(NOT _name MATCHES "${TARVIK_GRUNDSYSTEM}" AND NOT _name IN_LIST _namen)
        file(REAL_PATH ${_pfad} _pfad)
        list(APPEND _paare ${_pfad} ${_name})
        list(APPEND _namen ${_name})
      endif()
    endforeach()
  endforeach()
  set(${ergebnis} ${_paare} PARENT_SCOPE)
endfunction()

function(tarvik_lieferung name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "MODUL;EINTRAG;AUSGABE;BESCHREIBUNG" "DATEIEN;OPENSSL;BIBLIOTHEKEN")
  if(NOT L_AUSGABE)
    set(L_AUSGABE ${CMAKE_BINARY_DIR}/bin)
  endif()
  if(NOT L_OPENSSL)
    set(L_OPENSSL SSL CRYPTO)
  endif()
  if(NOT L_MODUL OR NOT L_EINTRAG)
    message(FATAL_ERROR "tarvik_lieferung(${name}): MODUL und EINTRAG sind noetig")
  endif()
  list(LENGTH L_DATEIEN _n)
  math(EXPR _rest "${_n} % 2")
  if(NOT _rest EQUAL 0)
    message(FATAL_ERROR "tarvik_lieferung(${name}): DATEIEN braucht Paare aus Quelle und Name")
  endif()
  set(_dateien "")
  if(_n GREATER 0)
    math(EXPR _letzter "${_n} - 1")
    foreach(_i RANGE 0 ${_letzter} 2)
      math(EXPR _j "${_i} + 1")
      list(GET L_DATEIEN ${_i} _quelle)
      list(GET L_DATEIEN ${_j} _eintrag)
      get_filename_component(_quelle ${_quelle} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND _dateien ${_quelle} ${_eintrag})
    endforeach()
  endif()
  # The module loads the libraries under their sonames; the payload carries the real files.
  set(_openssl "")
  foreach(_bib ${L_OPENSSL})
    if(WIN32)
      break()
    endif()
    if(_bib STREQUAL "SSL")
      get_target_property(_ssl OpenSSL::SSL LOCATION)
      file(REAL_PATH ${_ssl} _ssl)
      list(APPEND _openssl ${_ssl} libssl.so.3)
    elseif(_bib STREQUAL "CRYPTO")
      get_target_property(_crypto OpenSSL::Crypto LOCATION)
      file(REAL_PATH ${_crypto} _crypto)
      list(APPEND _openssl ${_crypto} libcrypto.so.3)
    elseif(NOT _bib STREQUAL "KEINE")
      message(FATAL_ERROR "tarvik_lieferung(${name}): OPENSSL kennt SSL, CRYPTO und KEINE, nicht ${_bib}")
    endif()
  endforeach()
  foreach(_bib ${L_OPENSSL})
    if(NOT _bib MATCHES "^(SSL|CRYPTO|KEINE)$")
      message(FATAL_ERROR "tarvik_lieferung(${name}): OPENSSL kennt SSL, CRYPTO und KEINE, nicht ${_bib}")
    endif()
  endforeach()
  if(WIN32)
    tarvik_openssl_dlls(_openssl ${L_OPENSSL})
  endif()
  # The payload carries the module without its debug information: it is most of the module's
  # size, and every start of the deliverable decompresses and writes all of it.
  set(_gestrippt ${CMAKE_CURRENT_BINARY_DIR}/${name}_nutzlast/${L_EINTRAG})
  add_custom_command(
    OUTPUT ${_gestrippt}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}_nutzlast
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${_gestrippt} $<TARGET_FILE:${L_MODUL}>
    DEPENDS ${L_MODUL}
    COMMENT "Modul ${L_EINTRAG} ohne Debug-Informationen"
    VERBATIM)
  # The further libraries, without those OpenSSL already carries; each copy gets the run path
  # that makes it look beside itself.
  set(_bibliotheken "")
  if(L_BIBLIOTHEKEN AND WIN32)
    foreach(_bib ${L_BIBLIOTHEKEN})
      get_filename_component(_name ${_bib} NAME)
      list(APPEND _bibliotheken ${_bib} ${_name})
    endforeach()
  elseif(L_BIBLIOTHEKEN)
    tarvik_bibliotheken(_paare ${L_BIBLIOTHEKEN})
    list(LENGTH _paare _n)
    math(EXPR _letzter "${_n} - 1")
    foreach(_i RANGE 0 ${_letzter} 2)
      math(EXPR _j "${_i} + 1")
      list(GET _paare ${_i} _quelle)
      list(GET _paare ${_j} _soname)
      if(_soname IN_LIST _openssl)
        continue()
      endif()
      set(_kopie ${CMAKE_CURRENT_BINARY_DIR}/${name}_nutzlast/${_soname})
      add_custom_command(
        OUTPUT ${_kopie}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}_nutzlast
        COMMAND ${CMAKE_COMMAND} -E copy ${_quelle} ${_kopie}
        COMMAND ${TARVIK_PATCHELF} --set-rpath "$ORIGIN" ${_kopie}
        DEPENDS ${_quelle}
        COMMENT "${_soname} mit Suchpfad \$ORIGIN"
        VERBATIM)
      list(APPEND _bibliotheken ${_kopie} ${_soname})
    endforeach()
  endif()
  set(_beschreibung "")
  if(L_BESCHREIBUNG)
    set(_beschreibung BESCHREIBUNG ${L_BESCHREIBUNG})
  endif()
  set(_eintraege ${_gestrippt} ${L_EINTRAG}
                 ${_openssl}
                 ${_bibliotheken}
                 ${_dateien})
  tarvik_starter(${name}
    AUSGABE ${L_AUSGABE}
    ZIELE ${L_MODUL}
    ${_beschreibung}
    EINTRAEGE ${_eintraege})
  # What the payload carries, for the checks of the deliverables (cmake/werkzeug.cmake): the
  # entry names in their order, and the pairs of DATEIEN.
  set(_namen "")
  list(LENGTH _eintraege _n)
  foreach(_i RANGE 1 ${_n} 2)
    if(_i LESS _n)
      list(GET _eintraege ${_i} _eintrag)
      list(APPEND _namen ${_eintrag})
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES TARVIK_EINTRAEGE "${_namen}" TARVIK_DATEIEN "${_dateien}")
endfunction()
