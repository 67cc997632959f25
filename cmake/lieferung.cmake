# Turning a tool module into its deliverable, one self-extracting executable.
#
# tarvik_modul(<target>)
#   For a SHARED or MODULE library target that defines
#   extern "C" int run_code(int argc, char** argv, const char* module_path).
#   Names the file without the "lib" prefix (<target>.so), compiles with hidden visibility,
#   links libstdc++ and libgcc statically, keeps the symbols of all static libraries local and
#   exports nothing but run_code. The run path is $ORIGIN, so the OpenSSL libraries that the
#   payload places beside the module (libssl.so.3, libcrypto.so.3) are the ones it loads.
#
# tarvik_lieferung(<deliverable name> MODUL <module target> EINTRAG <entry file name>
#                  [OPENSSL SSL CRYPTO | OPENSSL CRYPTO | OPENSSL KEINE]
#                  [BIBLIOTHEKEN <shared library file> ...]
#                  [DATEIEN <source path> <entry name> ...] [AUSGABE <folder>])
#   Builds the executable ${CMAKE_BINARY_DIR}/bin/<deliverable name> (target <deliverable name>),
#   or <folder>/<deliverable name> for test programs, which stay out of bin/:
#   the launcher with an attached payload holding, in this order, the module under the name
#   EINTRAG, libssl.so.3 and libcrypto.so.3 (the files OpenSSL::SSL and OpenSSL::Crypto resolve
#   to), and the DATEIEN pairs. Entry names may contain "/" to place a file in a subdirectory.
#   OPENSSL names the OpenSSL libraries the module loads (default both); a module that loads
#   fewer carries fewer, since every start unpacks all of them.
#   BIBLIOTHEKEN names further shared libraries the module loads: each is carried under its
#   soname together with every library it loads in turn that a base system may lack (anything
#   but the C library's own: libc, libm, libpthread, libdl, librt and the loader), found with
#   ldd when configuring. Their run path is set to $ORIGIN in the copy that is packed, so each
#   finds its own dependencies beside it, as the module does.
#   Source paths are taken relative to the calling folder.
#
# The lower-level tarvik_starter(<target> AUSGABE <folder> ... ) used by both accepts either
#   EINTRAEGE <source path> <entry name> ...   (packed by tarvik_packer) or
#   RAHMEN <zstd frame file>                   (a frame made elsewhere, wrapped unchanged);
#   ZIELE <target> ... names targets whose files are packed, so they are built first.
#   The tests use it for payloads without the OpenSSL libraries.

set(_TARVIK_LIEFERUNG_WURZEL ${CMAKE_CURRENT_LIST_DIR}/..)
find_program(TARVIK_PATCHELF patchelf REQUIRED)

function(tarvik_modul ziel)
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
  cmake_parse_arguments(PARSE_ARGV 1 S "" "AUSGABE;RAHMEN;STUFE" "EINTRAEGE;ZIELE")
  if(NOT S_AUSGABE)
    message(FATAL_ERROR "tarvik_starter(${ziel}): AUSGABE fehlt")
  endif()
  set(_block ${CMAKE_CURRENT_BINARY_DIR}/${ziel}.nutzlast)
  set(_asm ${CMAKE_CURRENT_BINARY_DIR}/${ziel}_nutzlast.S)
  if(S_RAHMEN)
    set(_befehl $<TARGET_FILE:tarvik_packer> --rahmen ${S_RAHMEN} ${_block} ${_asm})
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
    set(_befehl $<TARGET_FILE:tarvik_packer> ${_stufe} ${_block} ${_asm} ${S_EINTRAEGE})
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
  add_executable(${ziel} ${_TARVIK_LIEFERUNG_WURZEL}/launcher/start.cpp ${_asm})
  target_link_libraries(${ziel} PRIVATE tarvik_launcher_kern)
  set_target_properties(${ziel} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${S_AUSGABE})
  tarvik_launcher_optionen(${ziel})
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
  cmake_parse_arguments(PARSE_ARGV 1 L "" "MODUL;EINTRAG;AUSGABE" "DATEIEN;OPENSSL;BIBLIOTHEKEN")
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
  if(L_BIBLIOTHEKEN)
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
  tarvik_starter(${name}
    AUSGABE ${L_AUSGABE}
    ZIELE ${L_MODUL}
    EINTRAEGE ${_gestrippt} ${L_EINTRAG}
              ${_openssl}
              ${_bibliotheken}
              ${_dateien})
endfunction()
