#!/usr/bin/env bash
# `sla analyze` and `nimbo logs --archiv` of the Windows deliverables under wine, each on one
# thread (TARVIK_THREADS=1) and on all, and how long each takes to end after Ctrl+C in the
# middle of a run on all threads. Threads that wait for each other (a lock of the whole
# process around every allocation) make the run on all threads slower than on one.
#   unter_wine.sh WINE-LAUF PREFIX DLL-FOLDER BIN-FOLDER LINUX-BUILD
# WINE-LAUF PREFIX DLL-FOLDER runs a program under wine (cmake/wine-lauf.sh); BIN-FOLDER holds
# sla.exe and nimbo.exe. The inputs are those of the Linux benchmarks, the sla_analyze
# benchmark's shape `standard` (200,000 tickets, 272 MB) and the nimbo_logs benchmark's shape
# `schlicht` (550,000 events, 364 MB), in UNTER_WINE_ORDNER (default /tmp), made when missing by
# the programs of the Linux build LINUX-BUILD. Each time is the best of UNTER_WINE_LAEUFE runs
# (default 3), wall time from the Linux side, the launcher's start and clean-up included.
# The Ctrl+C goes to the run's whole process group (setsid, kill -INT), as a console sends it
# to every process attached; a child that does not end on it is ended by the launcher after 5 s.
set -euo pipefail
. "$(dirname "$1")/wine-hilfe.sh" "$1" "$2" "$3"
bin=$4
linux=$5
ordner=${UNTER_WINE_ORDNER:-/tmp}
laeufe=${UNTER_WINE_LAEUFE:-3}
arbeit=$(mktemp -d "${TMPDIR:-/tmp}/unter-wine-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT

inventar=$ordner/sla-bench-standard.json
archiv=$ordner/nimbo-bench-schlicht
if [ ! -f "$inventar" ]; then
  echo "Erzeuge $inventar ..." >&2
  "$linux/tools/sla_inventar/sla_inventar" --tickets 200000 --journal 1000000 -o "$inventar" >&2
fi
if [ ! -f "$archiv/stand.json" ]; then
  echo "Erzeuge $archiv ..." >&2
  NIMBO_BENCH_ORDNER=$ordner NIMBO_BENCH_FORMEN=schlicht NIMBO_BENCH_NUR=archiv \
    "$linux/bench/nimbo_logs/nimbo_logs_bench" >&2
fi
sla_lauf=("$bin/sla.exe" analyze -i "$inventar" --today 2026-10-17 -o "$arbeit/sla")
nimbo_lauf=("$bin/nimbo.exe" logs --archiv "$archiv" --tage 0 --out "$arbeit/nimbo")

jetzt() { date +%s.%N; }
# bester THREADS PROGRAMM ARG...: the best wall time of the runs, in seconds; an empty
# THREADS leaves the count to the program.
bester() {
  local threads=$1 beste="" t0 s
  shift
  for _ in $(seq "$laeufe"); do
    t0=$(jetzt)
    if ! env ${threads:+TARVIK_THREADS=$threads} "$wine_lauf" "$wine_prefix" "$wine_dlls" "$@" >"$arbeit/aus" 2>&1; then
      echo "Lauf fehlgeschlagen: $*" >&2
      cat "$arbeit/aus" >&2
      exit 1
    fi
    s=$(echo "$(jetzt) - $t0" | bc)
    if [ -z "$beste" ] || [ "$(echo "$s < $beste" | bc)" = 1 ]; then beste=$s; fi
  done
  printf '%.2f' "$beste"
}
# unterbrochen NACH PROGRAMM ARG...: seconds from Ctrl+C, NACH seconds after the start of a run
# on all threads, to the end of the run.
unterbrochen() {
  local nach=$1 pid t0
  shift
  setsid "$wine_lauf" "$wine_prefix" "$wine_dlls" "$@" >"$arbeit/aus" 2>&1 &
  pid=$!
  sleep "$nach"
  t0=$(jetzt)
  kill -INT -- "-$pid" 2>/dev/null || true
  wait "$pid" || true
  printf '%.2f' "$(echo "$(jetzt) - $t0" | bc)"
}

messen() {  # messen NAME PROGRAMM ARG...
  local name=$1 einer alle
  shift
  einer=$(bester 1 "$@")
  alle=$(bester "" "$@")
  echo "  $name: ein Thread $einer s, alle Threads $alle s = $(echo "scale=2; $alle / $einer" | bc | sed 's/^\./0./') x ein Thread," \
       "Ende nach Strg+C in der Mitte des Laufs $(unterbrochen "$(echo "scale=2; $alle / 2" | bc)" "$@") s"
}

echo "Unter wine ($(wine --version 2>/dev/null)), $(nproc) Hardware-Threads, Bestwert aus $laeufe Laeufen:"
messen "sla analyze ($(basename "$inventar"), $(($(stat -c %s "$inventar") / 1000000)) MB)" "${sla_lauf[@]}"
messen "nimbo logs --archiv ($(basename "$archiv"), 550000 Ereignisse)" "${nimbo_lauf[@]}"
