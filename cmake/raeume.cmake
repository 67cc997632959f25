# A tool's code lives in rooms: one folder each, one static library each, and a fixed direction
# in which the rooms may use each other (the commands use the pipelines, the pipelines the
# connector, everything core).
#
# tarvik_raum(<library> QUELLEN <source> ... [NUTZT <room> ...] [VERWENDET <target> ...])
#   Called once in a room folder's CMakeLists.txt. Builds the static library <library> from
#   QUELLEN, linked publicly with VERWENDET (the libraries of the rooms it uses and the outside
#   dependencies). NUTZT names the rooms, as folders of the source tree ("nimbo/verbindung",
#   "core", "findings"), whose headers the room's files may include; its own always. The
#   configure step stops at an include against that list (raeume_pruefen.cmake) and at a source
#   file of the folder that QUELLEN does not name (tarvik_quellen_pruefen).
include(${CMAKE_CURRENT_LIST_DIR}/raeume_pruefen.cmake)

function(tarvik_raum bibliothek)
  cmake_parse_arguments(PARSE_ARGV 1 R "" "" "QUELLEN;NUTZT;VERWENDET")
  if(NOT R_QUELLEN OR R_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvik_raum(${bibliothek}): QUELLEN noetig, unbekannt: ${R_UNPARSED_ARGUMENTS}")
  endif()
  file(RELATIVE_PATH _raum ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  tarvik_raum_pruefen(${CMAKE_CURRENT_SOURCE_DIR} "${_raum}" "${R_NUTZT}" _verstoesse)
  if(_verstoesse)
    tarvik_raum_meldung("${_raum}" "${R_NUTZT}" "${_verstoesse}")
  endif()
  add_library(${bibliothek} STATIC ${R_QUELLEN})
  target_link_libraries(${bibliothek} PUBLIC ${R_VERWENDET})
  tarvik_quellen_pruefen()
endfunction()
