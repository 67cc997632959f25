# The Windows build's tests and benchmarks that run programs under wine from the Linux side.
# Every one of them goes through cmake/wine-lauf.sh, which makes a wine prefix one way for all;
# the scripts source cmake/wine-hilfe.sh beside it for what they share (the prefix's first run,
# its temporary folder, paths in both directions).
#
# tarvik_wine_aufruf(<var> <prefix>)
#   <var>: WINE-LAUF PREFIX DLL-FOLDER, the three first arguments of every such script: the
#   runner, the prefix <prefix> and the folder of OpenSSL's DLLs that the toolchain file gave
#   the runner (cmake/windows-x64.cmake).
# tarvik_wine_test(<test name> <script> <prefix> [<argument> ...])
#   A test that runs `bash <script> WINE-LAUF PREFIX DLL-FOLDER <argument> ...`.

function(tarvik_wine_aufruf ergebnis prefix)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _lauf)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR -1 _dlls)
  set(${ergebnis} ${_lauf} ${prefix} ${_dlls} PARENT_SCOPE)
endfunction()

function(tarvik_wine_test name skript prefix)
  tarvik_wine_aufruf(_wine ${prefix})
  add_test(NAME ${name} COMMAND bash ${skript} ${_wine} ${ARGN})
endfunction()
