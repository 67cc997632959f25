#!/usr/bin/env bash
# The launcher's runs on Windows, under wine: real deliverables built from the probe module,
# started from the Linux side so that Ctrl+C can go to the whole process group (setsid and
# kill -INT -<group>; GenerateConsoleCtrlEvent needs a console that a test run has not).
#   ablauf_wine.sh WINE-LAUF PREFIX DLL-FOLDER BIN-FOLDER LIEFERMODUL
# WINE-LAUF PREFIX DLL-FOLDER runs a program under wine with that prefix; the prefix is this
# test's own, so its temporary folder holds only this test's extraction folders. LIEFERMODUL is
# the module as packed, for its size.
set -uo pipefail
. "$(dirname "$1")/wine-hilfe.sh" "$1" "$2" "$3"
bin=$4
liefermodul=$5
fehler=0
arbeit=$(mktemp -d "${TMPDIR:-/tmp}/launcher-wine-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT

fehl() {
  echo "FEHL: $*"
  fehler=$((fehler + 1))
}
gleich() {  # gleich NAME ERWARTET TATSAECHLICH
  [ "$2" = "$3" ] || fehl "$1: erwartet <$2>, bekommen <$3>"
}
# Runs a deliverable; standard output in $arbeit/aus, standard error in $arbeit/fehler, the exit
# status in $rc.
starten() {
  w "$@" >"$arbeit/aus" 2>"$arbeit/fehler"
  rc=$?
}
wert() { grep -a -m1 "^$1=" "$arbeit/${2:-aus}" | cut -d= -f2-; }
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
reste() { ls -A "$temp" 2>/dev/null | grep '^onefile_' || true; }
bereit_warten() {  # bereit_warten DATEI: until the child printed "bereit" (at most 60 s)
  for _ in $(seq 600); do
    grep -aq '^bereit' "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
gruppe_von() { ps -o pgid= "$1" | tr -d ' '; }

# The temporary folder the probe sees is the one every run unpacks into.
starten "$bin/probe_eins.exe" zeigen </dev/null
gleich "erster Lauf" 0 "$rc"
temp=$(wine_hier "$(wert temp)")
temp=${temp%/}
[ -d "$temp" ] || { fehl "Temp-Ordner $temp fehlt"; exit 1; }
find "$temp" -maxdepth 1 -name 'onefile_*' -exec rm -rf {} +

# --- Arguments: every element arrives as it was given, the empty one too ---------------------
argumente=(zeigen "" "a b" 'c"d\' "Grüße €" 'x\\"y' 'mit blank\' 'tab	innen' '\\server\freigabe\' "ende")
starten "$bin/probe.exe" "${argumente[@]}"
gleich "Argumente: Status" 0 "$rc"
gleich "Argumente: argc" $((${#argumente[@]} + 1)) "$(wert argc)"
for i in "${!argumente[@]}"; do
  gleich "Argument $((i + 1)) <${argumente[$i]}>" "$(hex "${argumente[$i]}")" "$(wert "hex\[$((i + 1))\]")"
done
windows_bin="$(wert 'argv\[0\]')"
gleich "argv[0] ist der volle Pfad" "<$(hex "Z:${bin//\//\\}\\probe.exe")>" "<$(hex "${windows_bin:1:${#windows_bin}-2}")>"
# wine itself turns a program given by its Unix path into the full Windows path.
gleich "ORVANE_ORIGINAL_ARGV0" "Z:${bin//\//\\}\\probe.exe" "$(wert ORVANE_ORIGINAL_ARGV0)"
gleich "ORVANE_ONEFILE_DIRECTORY" "Z:${bin//\//\\}" "$(wert ORVANE_ONEFILE_DIRECTORY)"
ordner="onefile_$(wert ORVANE_ONEFILE_PARENT)_$(wert ORVANE_ONEFILE_TIME_US)_$(wert ORVANE_ONEFILE_RANDOM)"
[[ $ordner =~ ^onefile_[0-9]+_[0-9]{6}_[A-Za-z0-9_-]{11}$ ]] || fehl "Ordnername $ordner"
gleich "Modul im Temp-Ordner des Benutzers" "$(wert temp)$ordner\\start_probe.dll" "$(wert modul)"
[ -s "$arbeit/fehler" ] && fehl "Standardfehler nicht leer: $(cat "$arbeit/fehler")"
gleich "nach dem Lauf leer" "" "$(reste)"

# A name typed without a path (through cmd, as a user types it in the program's folder) reaches
# the tool as typed, while the child's element 0 is the full path.
(cd "$bin" && starten cmd /c probe_eins.exe zeigen exit=3 && echo "$rc" >"$arbeit/rc")
gleich "Name ohne Pfad: Status" 3 "$(cat "$arbeit/rc")"
gleich "Name ohne Pfad: ORVANE_ORIGINAL_ARGV0" probe_eins.exe "$(wert ORVANE_ORIGINAL_ARGV0)"
gleich "Name ohne Pfad: argv[0]" "<Z:${bin//\//\\}\\probe_eins.exe>" "$(wert 'argv\[0\]')"

# --- The payload: every entry with its size, OpenSSL's DLLs loaded from beside the module ----
starten "$bin/probe.exe" zeigen ssl
gleich "Nutzlast: Status" 0 "$rc"
for zeile in "start_probe.dll $(stat -c %s "$liefermodul")" "libcrypto-3.dll $(stat -c %s "$wine_dlls/libcrypto-3.dll")" \
             "libssl-3.dll $(stat -c %s "$wine_dlls/libssl-3.dll")" 'daten\leer.bin 0' 'daten\genau.bin 32768' \
             'daten\eins_mehr.bin 32769' 'unter\tiefer\grüße.txt 28'; do
  grep -aqxF "datei $zeile" "$arbeit/aus" || fehl "Eintrag fehlt: $zeile"
done
gleich "SSL-Kontext" ja "$(wert ssl_ctx)"
modulordner=$(wert modul)
modulordner=${modulordner%\\*}
for dll in libssl-3.dll libcrypto-3.dll; do
  grep -aqixF "geladen $modulordner\\$dll" "$arbeit/aus" || fehl "$dll nicht aus $modulordner geladen: $(grep -a geladen "$arbeit/aus")"
done
gleich "nach dem Lauf leer" "" "$(reste)"

# --- Exit codes pass through; a code the system set too (its low byte is what wine hands on) --
for fall in "exit=0 0" "exit=7 7" "exit=255 255" "beende=0x1234 52"; do
  starten "$bin/probe_eins.exe" "${fall% *}"
  gleich "Exit-Code ${fall% *}" "${fall#* }" "$rc"
  gleich "nach ${fall% *} leer" "" "$(reste)"
done

# --- A stale parent variable makes the process a parent of its own -------------------------
for alt in 12abc "" 99999999999 4294967297 -1 4 32; do
  ORVANE_ONEFILE_PARENT=$alt ORVANE_ONEFILE_TIME_US=000001 ORVANE_ONEFILE_RANDOM=AAAAAAAAAAA \
    starten "$bin/probe_eins.exe" zeigen exit=5
  gleich "Elternvariable '$alt': Status" 5 "$rc"
  [ "$(wert ORVANE_ONEFILE_RANDOM)" != AAAAAAAAAAA ] || fehl "Elternvariable '$alt': alte Werte benutzt"
  [ "$(wert ORVANE_ONEFILE_PARENT)" != "$alt" ] || fehl "Elternvariable '$alt' nicht ueberschrieben"
done
gleich "nach den Elternvariablen leer" "" "$(reste)"

# --- The launcher's own failures ------------------------------------------------------------
starten "$bin/probe_ohne_eintritt.exe" zeigen
gleich "ohne run_code: Status" 2 "$rc"
gleich "ohne run_code: Meldung" "Error, DLL entry point not found." "$(cat "$arbeit/aus")"
starten "$bin/probe_kein_modul.exe" zeigen
gleich "kein Modul: Status" 2 "$rc"
grep -aq "^Error, load DLL\. (\[Error 193\] .*)$" "$arbeit/fehler" || fehl "kein Modul: $(cat "$arbeit/fehler")"
# OpenSSL's DLLs lie on PATH (the runner puts the DLL folder there) and in the working
# directory: the module must still not find them there.
(cd "$wine_dlls" && starten "$bin/probe_ohne_dlls.exe" zeigen && echo "$rc" >"$arbeit/rc")
gleich "DLLs nur aus dem Modulordner: Status" 2 "$(cat "$arbeit/rc")"
grep -aq "^Error, load DLL\. (\[Error 126\] .*)$" "$arbeit/fehler" || fehl "DLLs nur aus dem Modulordner: $(cat "$arbeit/fehler")"
gleich "nach den Fehlern des Kinds leer" "" "$(reste)"
starten "$bin/probe_kurz.exe" zeigen
gleich "abgeschnittener Rahmen: Status" 2 "$rc"
gleich "abgeschnittener Rahmen: Meldung" "Error, couldn't decode attached data." "$(cat "$arbeit/aus")"
rest=$(reste)
[ -n "$rest" ] && [ -f "$temp/$rest/start_probe.dll" ] || fehl "abgeschnittener Rahmen: geschriebene Dateien fehlen ($rest)"
find "$temp" -maxdepth 1 -name 'onefile_*' -exec rm -rf {} +

# --- Ctrl+C to the whole group: while the child runs, while it blocks, while unpacking ------
# Every run here carries a marker of its own among its arguments (the probe ignores it), so that
# the check for a process left over finds this run's processes and no other test's.
unterbrechen() {  # unterbrechen NAME ERWARTETE-SEKUNDEN-MIN MAX PROGRAMM ARG...
  local name=$1 min=$2 max=$3
  shift 3
  local marke="marke=ablauf-wine-$$-$((++marken))"
  setsid "$wine_lauf" "$wine_prefix" "$wine_dlls" "$@" "$marke" >"$arbeit/aus_$name" 2>&1 &
  local pid=$!
  if [ "$1" = "$bin/probe_gross.exe" ]; then
    for _ in $(seq 600); do [ -n "$(reste)" ] && break; sleep 0.05; done
  else
    bereit_warten "$arbeit/aus_$name" || fehl "$name: nicht bereit"
  fi
  [ -n "$(reste)" ] || fehl "$name: kein Extraktionsordner waehrend des Laufs"
  local vorher
  vorher=$(date +%s%N)
  local gruppe
  gruppe=$(gruppe_von "$pid")
  kill -INT -"$gruppe"
  # A second Ctrl+C while the first one's clean-up waits for the child must not end the
  # launcher before that clean-up is through.
  if [ "${ZWEIMAL:-}" = ja ]; then
    sleep 1
    kill -INT -"$gruppe" 2>/dev/null
  fi
  wait "$pid"
  local dauer=$((($(date +%s%N) - vorher) / 1000000))
  [ "$dauer" -ge "$min" ] && [ "$dauer" -le "$max" ] || fehl "$name: nach $dauer ms beendet, erwartet $min..$max"
  gleich "$name: danach leer" "" "$(reste)"
  pgrep -f -- "$marke" >/dev/null && fehl "$name: ein Prozess laeuft noch"
}
marken=0
unterbrechen "Strg+C" 0 3000 "$bin/probe_eins.exe" zeigen bereit schlafe=30
unterbrechen "Strg+C, Kind blockiert" 4900 9000 "$bin/probe_eins.exe" ignoriere zeigen bereit schlafe=30
ZWEIMAL=ja unterbrechen "zweimal Strg+C, Kind blockiert" 4900 9000 "$bin/probe_eins.exe" ignoriere zeigen bereit schlafe=30
unterbrechen "Strg+C beim Entpacken" 0 5000 "$bin/probe_gross.exe" zeigen
grep -aq '^argc=' "$arbeit/aus_Strg+C beim Entpacken" && fehl "Strg+C beim Entpacken: das Kind lief schon"

# --- A second run while one runs uses its own folder ----------------------------------------
w "$bin/probe_eins.exe" zeigen bereit schlafe=8 >"$arbeit/aus_erster" 2>&1 &
erster=$!
bereit_warten "$arbeit/aus_erster" || fehl "erster Lauf nicht bereit"
starten "$bin/probe_eins.exe" zeigen
gleich "zweiter Lauf: Status" 0 "$rc"
[ "$(wert modul)" != "$(wert modul aus_erster)" ] || fehl "zweiter Lauf im Ordner des ersten"
erster_ordner=$(wine_hier "$(wert modul aus_erster)")
[ -f "$erster_ordner" ] || fehl "der zweite Lauf hat den Ordner des ersten entfernt"
wait "$erster"
gleich "nach beiden leer" "" "$(reste)"

# --- A run ended by TerminateProcess leaves its folder, which the next start removes --------
# taskkill /F ends a process with TerminateProcess, as the Task Scheduler does at a task's time
# limit. A folder whose run still goes stays: the run's own, and that of a child whose parent
# alone was ended.
laeuft() {  # laeuft NAME: a run that waits, its output in $arbeit/aus_NAME
  w "$bin/probe_eins.exe" zeigen bereit schlafe=60 >"$arbeit/aus_$1" 2>&1 &
  bereit_warten "$arbeit/aus_$1" || fehl "$1: nicht bereit"
}
beenden() {  # beenden ID
  w taskkill /F /PID "$1" >/dev/null 2>&1 || fehl "taskkill /F /PID $1"
}
laeuft lebt
laeuft beendet
beendet_lauf=$!
laeuft waise
waise_lauf=$!
lebt_ordner=$(wine_hier "$(wert modul aus_lebt)")
beendet_ordner=$(wine_hier "$(wert modul aus_beendet)")
waise_ordner=$(wine_hier "$(wert modul aus_waise)")
beenden "$(wert ORVANE_ONEFILE_PARENT aus_beendet)"
beenden "$(wert prozess aus_beendet)"
beenden "$(wert ORVANE_ONEFILE_PARENT aus_waise)"
wait "$beendet_lauf" "$waise_lauf"
[ -f "$beendet_ordner" ] || fehl "TerminateProcess: kein Ordner geblieben"
starten "$bin/probe.exe" exit=0
gleich "nach TerminateProcess: Status" 0 "$rc"
[ -e "${beendet_ordner%/*}" ] && fehl "der Ordner des beendeten Laufs ist geblieben"
[ -f "$lebt_ordner" ] || fehl "der Ordner eines laufenden Laufs wurde entfernt"
[ -f "$waise_ordner" ] || fehl "der Ordner eines Kinds ohne Eltern wurde entfernt"
beenden "$(wert prozess aus_waise)"
starten "$bin/probe_eins.exe" exit=0
[ -e "${waise_ordner%/*}" ] && fehl "der Ordner des Kinds ohne Eltern ist nach seinem Ende geblieben"
[ -f "$lebt_ordner" ] || fehl "der Ordner eines laufenden Laufs wurde entfernt"
beenden "$(wert ORVANE_ONEFILE_PARENT aus_lebt)"
beenden "$(wert prozess aus_lebt)"
starten "$bin/probe_eins.exe" exit=0
gleich "nach TerminateProcess leer" "" "$(reste)"
# Only a folder of the template's name goes; a file of that name, other names and a folder
# others may write stay. 4000000 is an id no process has.
mkdir -m 700 "$temp/onefile_4000000_000001_AAAAAAAAAAA" "$temp/onefile_4000000_00001_AAAAAAAAAAA" \
  "$temp/onefile_4000000_000001_AAAAAAAAAAA.alt" "$temp/onefile_04000000_000001_AAAAAAAAAAA"
mkdir -m 777 "$temp/onefile_4000000_000003_AAAAAAAAAAA"
echo x >"$temp/onefile_4000000_000001_AAAAAAAAAAA/datei"
echo x >"$temp/onefile_4000000_000002_AAAAAAAAAAA"
starten "$bin/probe_eins.exe" exit=0
gleich "fremde Eintraege bleiben" "onefile_04000000_000001_AAAAAAAAAAA onefile_4000000_000001_AAAAAAAAAAA.alt onefile_4000000_000002_AAAAAAAAAAA onefile_4000000_000003_AAAAAAAAAAA onefile_4000000_00001_AAAAAAAAAAA" "$(reste | sort | tr '\n' ' ' | sed 's/ $//')"
find "$temp" -maxdepth 1 -name 'onefile_*' -exec rm -rf {} +

# --- A pile of folders of ended runs goes while one run's child runs -------------------------
# 4000000 is an id no process has. A start with room on the disk removes nothing before its own
# extraction, so a run that fails there leaves the pile; a child that ends at once stops the
# sweep after one folder, and its exit code comes as ever.
haufen() {
  for i in $(seq -w 0 999); do
    mkdir -m 700 "$temp/onefile_4000000_000${i}_AAAAAAAAAAA"
    echo x >"$temp/onefile_4000000_000${i}_AAAAAAAAAAA/start_probe.dll"
  done
}
verwaiste() { reste | grep -c '_4000000_' || true; }
haufen
starten "$bin/probe_kurz.exe" zeigen
gleich "Haufen, Fehler vor dem Kind: Status" 2 "$rc"
gleich "Haufen, Fehler vor dem Kind: nichts beim Start entfernt" 1000 "$(verwaiste)"
find "$temp" -maxdepth 1 -name 'onefile_*' ! -name 'onefile_4000000_*' -exec rm -rf {} +
starten "$bin/probe_eins.exe" exit=7
gleich "Haufen, Kind sofort beendet: Status" 7 "$rc"
uebrig=$(verwaiste)
[ "$uebrig" -lt 1000 ] && [ "$uebrig" -gt 0 ] || fehl "Haufen, Kind sofort beendet: $uebrig Ordner uebrig, erwartet 1..999"
laeuft haufen
haufen_lauf=$!
for _ in $(seq 1200); do [ "$(verwaiste)" = 0 ] && break; sleep 0.1; done
gleich "Haufen: alle von einem Lauf entfernt" 0 "$(verwaiste)"
[ -f "$(wine_hier "$(wert modul aus_haufen)")" ] || fehl "Haufen: der eigene Ordner wurde entfernt"
beenden "$(wert ORVANE_ONEFILE_PARENT aus_haufen)"
beenden "$(wert prozess aus_haufen)"
wait "$haufen_lauf"
find "$temp" -maxdepth 1 -name 'onefile_*' -exec rm -rf {} +

# --- The executable itself ------------------------------------------------------------------
art=$(file -b "$bin/probe.exe")
[[ $art == "PE32+ executable (console) x86-64"* ]] || fehl "file: $art"

if [ "$fehler" -gt 0 ]; then
  echo "$fehler Fehler"
  exit 1
fi
echo "alles gut"
