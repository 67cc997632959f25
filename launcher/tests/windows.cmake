# The launcher's tests on Windows. The unit tests of the pure parts run under wine like every
# test program; the runs of real deliverables built from the probe module go through
# ablauf_wine.sh, which starts them under wine from the Linux side, so that it can send Ctrl+C
# to the whole process group (setsid, kill -INT) and look into the wine prefix's temporary
# folder. That prefix is the script's own, so that no other test's extraction folders mix in.

add_library(start_probe MODULE probe_modul_win.cpp)
target_link_libraries(start_probe PRIVATE OpenSSL::SSL OpenSSL::Crypto)
tarvik_modul(start_probe)
add_library(start_probe_klein MODULE probe_modul_win.cpp)
target_compile_definitions(start_probe_klein PRIVATE PROBE_OHNE_SSL)
tarvik_modul(start_probe_klein)

set(_daten ${CMAKE_CURRENT_BINARY_DIR}/daten)
set(_bin ${CMAKE_CURRENT_BINARY_DIR}/bin)
string(REPEAT "x" 32768 _genau)
file(WRITE ${_daten}/leer.bin "")
file(WRITE ${_daten}/genau.bin "${_genau}")
file(WRITE ${_daten}/eins_mehr.bin "${_genau}y")
file(WRITE ${_daten}/gruss.txt "Grüße aus dem Unterordner\n")
file(WRITE ${_daten}/hand.txt "von Hand gebaut\n")

# The full road: module, OpenSSL's DLLs beside it, files in subfolders, sizes around 32 KiB.
tarvik_lieferung(probe MODUL start_probe EINTRAG start_probe.dll AUSGABE ${_bin}
  BESCHREIBUNG "tarvik Sonde"
  DATEIEN ${_daten}/leer.bin daten/leer.bin
          ${_daten}/genau.bin daten/genau.bin
          ${_daten}/eins_mehr.bin daten/eins_mehr.bin
          ${_daten}/gruss.txt "unter/tiefer/grüße.txt")
tarvik_starter(probe_eins AUSGABE ${_bin} STUFE 3 ZIELE start_probe_klein
  EINTRAEGE $<TARGET_FILE:start_probe_klein> start_probe.dll)
# The module without the DLLs it imports: they lie on PATH and in the working directory of the
# run, where the loader must not look.
tarvik_starter(probe_ohne_dlls AUSGABE ${_bin} STUFE 3 ZIELE start_probe
  EINTRAEGE $<TARGET_FILE:start_probe> start_probe.dll)

add_library(ohne_eintritt MODULE ohne_eintritt.cpp)
set_target_properties(ohne_eintritt PROPERTIES PREFIX "")
tarvik_starter(probe_kein_modul AUSGABE ${_bin} STUFE 3
  EINTRAEGE ${_daten}/hand.txt start_probe.dll)
tarvik_starter(probe_ohne_eintritt AUSGABE ${_bin} STUFE 3 ZIELE ohne_eintritt
  EINTRAEGE $<TARGET_FILE:ohne_eintritt> ohne_eintritt.dll)

# Slow enough to unpack for Ctrl+C to arrive in the middle.
add_custom_command(OUTPUT ${_daten}/gross.bin
  COMMAND truncate -s 256M ${_daten}/gross.bin VERBATIM)
tarvik_starter(probe_gross AUSGABE ${_bin} STUFE 1 ZIELE start_probe_klein
  EINTRAEGE $<TARGET_FILE:start_probe_klein> start_probe.dll ${_daten}/gross.bin gross.bin)

# A frame from the zstd command line, cut near its end, in the middle of its second entry (the
# zeros, which come last).
set(_hand ${CMAKE_CURRENT_BINARY_DIR}/hand)
add_custom_command(OUTPUT ${_hand}_kurz.zst
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/handstrom.sh ${_hand}_kurz.strom
          $<TARGET_FILE:start_probe_klein> start_probe.dll ${_daten}/gross.bin gross.bin
  COMMAND zstd -q -f -3 ${_hand}_kurz.strom -o ${_hand}_lang.zst
  COMMAND sh -c "head -c $(($(wc -c < \"$0\") - 100)) \"$0\" > \"$1\"" ${_hand}_lang.zst ${_hand}_kurz.zst
  DEPENDS start_probe_klein ${CMAKE_CURRENT_SOURCE_DIR}/handstrom.sh ${_daten}/gross.bin VERBATIM)
tarvik_starter(probe_kurz AUSGABE ${_bin} RAHMEN ${_hand}_kurz.zst)

tarvik_test(launcher_tests pfadtext_test.cpp)
target_link_libraries(launcher_tests PRIVATE tarvik_launcher_kern)

list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _wine_lauf)
list(GET CMAKE_CROSSCOMPILING_EMULATOR -1 _wine_dlls)
set(_probes probe probe_eins probe_ohne_dlls probe_kein_modul probe_ohne_eintritt probe_gross probe_kurz)
add_custom_target(launcher_probes ALL DEPENDS ${_probes})
add_test(NAME Launcher.AblaufUnterWine
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ablauf_wine.sh ${_wine_lauf}
                 ${CMAKE_CURRENT_BINARY_DIR}/wine ${_wine_dlls} ${_bin}
                 ${CMAKE_CURRENT_BINARY_DIR}/probe_nutzlast/start_probe.dll)
set_tests_properties(Launcher.AblaufUnterWine PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
