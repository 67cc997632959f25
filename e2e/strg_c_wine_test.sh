#!/usr/bin/env bash
# Ctrl+C while `sla analyze` and `nimbo logs --archiv` work on several threads, under wine: the
# child ends on the event itself, well before the launcher's kill after 5 seconds, and the
# extraction folder is gone. The signal goes to the run's whole process group (setsid, kill
# -INT), as a console sends Ctrl+C to every process attached to it; it is sent once a process
# of the run has several threads of its own, that is while the parallel work runs.
#   strg_c_wine_test.sh WINE-LAUF PREFIX DLL-FOLDER BIN-FOLDER SLA-INVENTAR-EXE
# The prefix is the test's own, so its temporary folder holds only this test's extraction
# folders. The inputs are made here: an inventory of 200,000 tickets by the generator, and an
# archive of 772,200 events from the sample data, each line repeated with ids of its own.
set -uo pipefail
. "$(dirname "$1")/wine-hilfe.sh" "$1" "$2" "$3"
bin=$4
generator=$5
[ "$(nproc)" -ge 4 ] || { echo "weniger als vier Hardware-Threads: keine parallele Phase zu unterbrechen"; exit 77; }
fehler=0
fehl() {
  echo "FEHL: $*"
  fehler=$((fehler + 1))
}
arbeit=$(mktemp -d "${TMPDIR:-/tmp}/strg-c-wine-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT

temp=$(wine_temp)
[ -d "$temp" ] || { fehl "Temp-Ordner $temp fehlt"; exit 1; }
reste() { ls -A "$temp" 2>/dev/null | grep '^onefile_' || true; }

w "$generator" --tickets 200000 --journal 1000000 -o "$arbeit/inventar.json" </dev/null >/dev/null 2>&1 ||
  { fehl "Inventar nicht erzeugt"; exit 1; }
w "$bin/nimbo.exe" archiv --demo --ordner "$arbeit/beispiel" --erst-tage 3650 </dev/null >/dev/null 2>&1 ||
  { fehl "Beispielarchiv nicht erzeugt"; exit 1; }
cp -r "$arbeit/beispiel" "$arbeit/archiv"
while IFS= read -r datei; do
  awk '{ for (i = 1; i <= 600; i++) { z = $0; sub(/"id": "/, "\"id\": \"" i "-", z); print z } }' "$datei" >"$datei.neu"
  mv "$datei.neu" "$datei"
done < <(find "$arbeit/archiv" -name '*.jsonl')

# unterbrechen NAME VERZUG PROGRAMM ARG...: starts the run, waits for its threads, sends Ctrl+C
# VERZUG seconds later and checks how quickly and how completely the run ended. Whether the
# signal finds a thread holding a lock is chance: every run is interrupted at several moments
# of its parallel work.
unterbrechen() {
  local name=$1 verzug=$2
  shift 2
  rm -rf "$arbeit/ziel"
  setsid "$wine_lauf" "$wine_prefix" "$wine_dlls" "$@" </dev/null >"$arbeit/aus" 2>&1 &
  local pid=$! gesehen=""
  for _ in $(seq 3000); do
    if ps -s "$pid" -o nlwp= 2>/dev/null | awk '$1 >= 4 { f = 1 } END { exit !f }'; then
      gesehen=ja
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  [ -n "$gesehen" ] && sleep "$verzug"
  if [ -z "$gesehen" ] || ! kill -0 "$pid" 2>/dev/null; then
    fehl "$name, $verzug s nach dem Start der Threads: der Lauf endete vorher ($(tail -n 2 "$arbeit/aus"))"
    wait "$pid"
    return
  fi
  local t0 t1
  t0=$(date +%s%N)
  kill -INT -- "-$pid"
  wait "$pid"
  t1=$(date +%s%N)
  local ms=$(((t1 - t0) / 1000000))
  echo "$name, $verzug s nach dem Start der Threads: nach Strg+C beendet in $ms ms"
  # The launcher ends a child that does not end on its own after 5 s; well below that it ended
  # on the event.
  [ "$ms" -lt 3000 ] || fehl "$name: erst nach $ms ms beendet (das Kind endete nicht auf Strg+C)"
  # A process of the run that has ended may stay a zombie until its new parent collects it.
  local weiter
  weiter=$(ps -s "$pid" -o stat=,args= 2>/dev/null | awk '$1 !~ /^Z/')
  [ -z "$weiter" ] || fehl "$name: Prozesse laufen weiter: $weiter"
  [ -z "$(reste)" ] || fehl "$name: Extraktionsordner blieb: $(reste)"
  [ ! -e "$arbeit/ziel/results.json" ] && [ ! -e "$arbeit/ziel/ergebnis.json" ] ||
    fehl "$name: der Lauf war schon fertig"
}

for verzug in 0.1 0.25 0.4; do
  unterbrechen sla "$verzug" "$bin/sla.exe" analyze -i "$arbeit/inventar.json" --today 2026-10-17 -o "$arbeit/ziel"
  unterbrechen nimbo "$verzug" "$bin/nimbo.exe" logs --archiv "$arbeit/archiv" --tage 0 --out "$arbeit/ziel"
done

[ "$fehler" -eq 0 ] || { echo "$fehler Fehler"; exit 1; }
echo "alles gut"
