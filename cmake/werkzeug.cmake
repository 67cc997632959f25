# A tool of the suite is one folder and one call in its CMakeLists.txt:
#
# tarvik_werkzeug(NAME <deliverable name> MODUL <module target> QUELLEN <source> ...
#                 [VERWENDET <library target> ...] [BESCHREIBUNG <text>]
#                 [OPENSSL SSL CRYPTO | OPENSSL CRYPTO | OPENSSL KEINE]
#                 [BIBLIOTHEKEN <shared library file> ...]
#                 [NUTZLAST <source path> <entry name> ...])
#   Builds the tool's module <module target> from QUELLEN, linked with VERWENDET, as
#   tarvik_modul makes a module, and, in every build that has deliverables (TARVIK_LIEFERUNGEN),
#   the deliverable ${CMAKE_BINARY_DIR}/bin/<deliverable name> whose payload carries the module
#   as <module target>.so (Windows: .dll), the OpenSSL libraries OPENSSL names and the further
#   libraries of BIBLIOTHEKEN as tarvik_lieferung carries them, then the NUTZLAST pairs (source
#   paths relative to the calling folder). BESCHREIBUNG is the Windows file description.
#
# The top-level CMakeLists.txt adds every folder whose CMakeLists.txt makes this call, so a new
# tool needs nothing outside its folder. What each call registers serves the checks and scripts
# that concern every tool:
#   the global property TARVIK_WERKZEUGE     the deliverable names, in the order of registration;
#   TARVIK_WERKZEUG_MODUL_<name>             the module target;
#   the target `lieferungen`                 builds every deliverable (scripts/beispiel.sh);
#   ${CMAKE_BINARY_DIR}/werkzeuge.txt        one line per deliverable (tarvik_werkzeuge_abschliessen),
#                                            read by the end-to-end tests.

# Called once by the top-level CMakeLists.txt after every tool folder: writes werkzeuge.txt and
# makes `lieferungen` depend on every deliverable. Each line of werkzeuge.txt holds, separated
# by tabs: the deliverable's name, its file description, its payload block, the payload's entry
# names in their order joined by "|", and the NUTZLAST pairs (absolute source path, entry name)
# joined by "|". The file is only written when its contents change.
function(tarvik_werkzeuge_abschliessen)
  get_property(_werkzeuge GLOBAL PROPERTY TARVIK_WERKZEUGE)
  set(_zeilen "")
  foreach(_name ${_werkzeuge})
    if(NOT TARVIK_LIEFERUNGEN)
      break()
    endif()
    get_property(_beschreibung GLOBAL PROPERTY TARVIK_WERKZEUG_BESCHREIBUNG_${_name})
    get_property(_block GLOBAL PROPERTY TARVIK_WERKZEUG_BLOCK_${_name})
    get_property(_eintraege GLOBAL PROPERTY TARVIK_WERKZEUG_EINTRAEGE_${_name})
    get_property(_dateien GLOBAL PROPERTY TARVIK_WERKZEUG_DATEIEN_${_name})
    string(REPLACE ";" "|" _eintraege "${_eintraege}")
    string(REPLACE ";" "|" _dateien "${_dateien}")
    string(APPEND _zeilen "${_name}\t${_beschreibung}\t${_block}\t${_eintraege}\t${_dateien}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/werkzeuge.txt CONTENT "${_zeilen}" @ONLY)
  if(TARVIK_LIEFERUNGEN)
    add_custom_target(lieferungen)
    add_dependencies(lieferungen ${_werkzeuge})
  endif()
endfunction()

# The payload arguments of a tool whose module loads cpp-httplib (the API connector). Debian ships
# cpp-httplib only as a shared library; it travels in the payload with everything it loads in
# turn (OpenSSL, zlib, brotli, the C++ runtime), each copy looking beside itself first, so that
# also OpenSSL's own libssl -> libcrypto stays inside the payload. On Linux OpenSSL comes in with
# the cpp-httplib library; on Windows the module links both OpenSSL DLLs itself.
if(WIN32)
  set(TARVIK_HTTP_NUTZLAST OPENSSL SSL CRYPTO)
else()
  set(TARVIK_HTTP_NUTZLAST OPENSSL KEINE BIBLIOTHEKEN ${HTTPLIB_SHARED})
endif()

function(tarvik_werkzeug)
  cmake_parse_arguments(PARSE_ARGV 0 W "" "NAME;MODUL;BESCHREIBUNG" "QUELLEN;VERWENDET;OPENSSL;BIBLIOTHEKEN;NUTZLAST")
  if(NOT W_NAME OR NOT W_MODUL OR NOT W_QUELLEN)
    message(FATAL_ERROR "tarvik_werkzeug: NAME, MODUL und QUELLEN sind noetig")
  endif()
  if(W_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvik_werkzeug(${W_NAME}): unbekannt: ${W_UNPARSED_ARGUMENTS}")
  endif()
  get_property(_werkzeuge GLOBAL PROPERTY TARVIK_WERKZEUGE)
  if(W_NAME IN_LIST _werkzeuge)
    message(FATAL_ERROR "tarvik_werkzeug(${W_NAME}): schon registriert")
  endif()
  add_library(${W_MODUL} MODULE ${W_QUELLEN})
  target_link_libraries(${W_MODUL} PRIVATE ${W_VERWENDET})
  tarvik_modul(${W_MODUL})
  set_property(GLOBAL APPEND PROPERTY TARVIK_WERKZEUGE ${W_NAME})
  set_property(GLOBAL PROPERTY TARVIK_WERKZEUG_MODUL_${W_NAME} ${W_MODUL})
  if(NOT TARVIK_LIEFERUNGEN)
    return()
  endif()
  set(_weiter "")
  foreach(_teil OPENSSL BIBLIOTHEKEN BESCHREIBUNG)
    if(W_${_teil})
      list(APPEND _weiter ${_teil} ${W_${_teil}})
    endif()
  endforeach()
  if(W_NUTZLAST)
    list(APPEND _weiter DATEIEN ${W_NUTZLAST})
  endif()
  tarvik_lieferung(${W_NAME} MODUL ${W_MODUL} EINTRAG ${W_MODUL}${CMAKE_SHARED_MODULE_SUFFIX} ${_weiter})
  if(NOT W_BESCHREIBUNG)
    set(W_BESCHREIBUNG ${W_NAME})
  endif()
  get_target_property(_eintraege ${W_NAME} TARVIK_EINTRAEGE)
  get_target_property(_dateien ${W_NAME} TARVIK_DATEIEN)
  set_property(GLOBAL PROPERTY TARVIK_WERKZEUG_BESCHREIBUNG_${W_NAME} "${W_BESCHREIBUNG}")
  set_property(GLOBAL PROPERTY TARVIK_WERKZEUG_BLOCK_${W_NAME} ${CMAKE_CURRENT_BINARY_DIR}/${W_NAME}.nutzlast)
  set_property(GLOBAL PROPERTY TARVIK_WERKZEUG_EINTRAEGE_${W_NAME} "${_eintraege}")
  set_property(GLOBAL PROPERTY TARVIK_WERKZEUG_DATEIEN_${W_NAME} "${_dateien}")
endfunction()
