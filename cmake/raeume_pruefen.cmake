# The include direction of a room. A room is one folder of the source tree (`nimbo/verbindung`,
# `core`); it may include headers of its own folder and of the rooms it names, nothing else, so a
# layer that reaches up or sideways fails the configure step instead of growing unseen.
#
# tarvik_raum_pruefen(<folder> <room> <allowed rooms> <result variable>)
#   Reads every .cpp and .h file of <folder> (not its subfolders) and sets <result variable> to
#   one line per `#include "…"` whose folder is neither <room> nor in <allowed rooms>, empty when
#   every include keeps the direction. Angle-bracket includes are the system's and are not looked
#   at. An include without a folder counts as a room of its own name and is refused: the tree
#   names every header from its root.
#
# As a script (cmake -DORDNER=… -DRAUM=… "-DNUTZT=a;b" -P raeume_pruefen.cmake) it does the same
# and ends with an error naming the refused includes: so a test can show a planted include fail.
# A script run starts without the project's policies (IN_LIST).
cmake_policy(VERSION 3.25)

function(tarvik_raum_pruefen ordner raum nutzt ergebnis)
  file(GLOB _dateien ${ordner}/*.cpp ${ordner}/*.h)
  list(SORT _dateien)
  set(_verstoesse "")
  foreach(_datei ${_dateien})
    file(STRINGS ${_datei} _zeilen REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_zeile ${_zeilen})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" _kopf "${_zeile}")
      get_filename_component(_von "${_kopf}" DIRECTORY)
      if(NOT _von STREQUAL raum AND NOT _von IN_LIST nutzt)
        get_filename_component(_name ${_datei} NAME)
        string(APPEND _verstoesse "  ${raum}/${_name}: #include \"${_kopf}\"\n")
      endif()
    endforeach()
  endforeach()
  set(${ergebnis} "${_verstoesse}" PARENT_SCOPE)
endfunction()

function(tarvik_raum_meldung raum nutzt verstoesse)
  string(REPLACE ";" ", " _liste "${nutzt}")
  if(NOT _liste)
    set(_liste "keine")
  endif()
  message(FATAL_ERROR "Raum ${raum} darf nur aus sich selbst und aus ${_liste} einbinden, aber:\n${verstoesse}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tarvik_raum_pruefen("${ORDNER}" "${RAUM}" "${NUTZT}" _verstoesse)
  if(_verstoesse)
    tarvik_raum_meldung("${RAUM}" "${NUTZT}" "${_verstoesse}")
  endif()
endif()
