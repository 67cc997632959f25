#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each for a fixed time on a seed
# corpus made from the test fixtures. A crash, a hang, a sanitizer report, an escaping exception
# or a written text its reader refuses fails the run; the input that did it stays in
# $AUSGABE/funde/<harness>/.
#   scripts/fuzz.sh                 each harness FUZZ_SEKUNDEN (25) seconds, one after the other
#   FUZZ_SEKUNDEN=600 FUZZ_PARALLEL=6 scripts/fuzz.sh   the long local run, six harnesses at a time
#   scripts/fuzz.sh json_lesen api_antworten           only the named harnesses
set -euo pipefail
cd "$(dirname "$0")/.."
QUELLE=$PWD
BAU=${FUZZ_BAU:-$QUELLE/build-fuzz}
AUSGABE=${FUZZ_AUSGABE:-$BAU/lauf}
SEKUNDEN=${FUZZ_SEKUNDEN:-25}
PARALLEL=${FUZZ_PARALLEL:-1}

scripts/abhaengigkeiten.sh fuzz

CC=clang CXX=clang++ cmake -S . -B "$BAU" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_FUZZ=ON >/dev/null
cmake --build "$BAU" -j "$(nproc)" --target fuzz_alle

HARNESSE=(json_lesen sql_csv sla_settings sla_feiertage sla_inventar befunde hinweise basis_url
          api_antworten token_datei filter archiv vorlage nutzlast)
[ $# -gt 0 ] && HARNESSE=("$@")

KORPUS=$AUSGABE/korpus
rm -rf "$AUSGABE"
mkdir -p "$KORPUS" "$AUSGABE/funde" "$AUSGABE/protokolle"
for h in "${HARNESSE[@]}"; do mkdir -p "$KORPUS/$h" "$AUSGABE/funde/$h"; done

# Seed files: fixture files as they are, or prefixed with the selector byte a harness reads first.
saat() {   # saat HARNESS NAME [DATEI...]  (stdin when no file)
  local h=$1 name=$2
  shift 2
  # A harness not run takes its seed anyway: a writer into the pipe would otherwise die of
  # SIGPIPE, which pipefail turns into the end of the script.
  if [ ! -d "$KORPUS/$h" ]; then [ $# -gt 0 ] || cat > /dev/null; return 0; fi
  if [ $# -gt 0 ]; then cat "$@" > "$KORPUS/$h/$name"; else cat > "$KORPUS/$h/$name"; fi
}
klein() { find "$@" -type f -size -64k 2>/dev/null | sort; }
TRENNER=$'\n#####\n'

n=0
for f in $(klein core/tests/daten findings/tests/daten sla/tests/daten sla/settings nimbo/tests/daten -name '*.json'); do
  saat json_lesen "j$((n++))" "$f"
done
for f in sla/settings/default.json $(klein sla/tests/daten/grund -name 'einstellungen-*.json') sla/tests/daten/cli/settings-ohne-pflicht.json; do
  saat sla_settings "$(basename "$f")" "$f"
done
for f in sla/settings/feiertage-beispiel.json $(klein sla/tests/daten -name 'feiertage-*.json'); do
  saat sla_feiertage "$(basename "$f")" "$f"
done
for f in $(klein sla/tests/daten -name 'inventar*.json'); do saat sla_inventar "$(basename "$f")" "$f"; done
# The findings files of every add-on, with the byte that picks the add-on's reader.
i=0
for code in orsa kelmar nivora pandrix solvane trivel quendra zerrin halvik sla nimbo vorpruefung; do
  for f in $(klein findings/tests/daten/*/"$code" -name '*.json' ! -name '*hinweis.json'); do
    { printf "\\$(printf '%03o' "$i")"; cat "$f"; } | saat befunde "$code-$((n++))"
  done
  i=$((i + 1))
done
for f in $(klein findings/tests/daten -name '*hinweis.json'); do saat hinweise "h$((n++))" "$f"; done
for url in firma.m42cloud.com "https://Firma.example:8443/m42Services/api?x=1#top" "http://127.0.0.1:8080/x" \
           "http://[::1]:8080" "https://user:pw@firma.example" "firma.example/anmelden?weiter=https://anders.example"; do
  printf '\001%s' "$url" | saat basis_url "u$((n++))"
done
printf '\000{"RawToken": "zugang-1", "LifeTime": 600}%s\000[{"ID": "a-1", "Name": "x"}, {"ID": "a-2"}]%s\000[]%s\000{"ID": "neu-1"}' \
  "$TRENNER" "$TRENNER" "$TRENNER" | saat api_antworten a1
printf '\000{"RawToken": "zugang-2", "ExpiresIn": "3600"}%s\012{"Message": "Zu viele Anfragen"}%s\000[{"ID": 1}]' \
  "$TRENNER" "$TRENNER" | saat api_antworten a2
printf '\010{"ExceptionName": "Unauthorized"}' | saat api_antworten a3
printf 'api-token-abcdef-123456\n' | saat token_datei t1
printf '\xEF\xBB\xBF  api-token-mit-bom-7890  \r\n' | saat token_datei t2
for w in "Name = 'a'" "Name = 'O''Brien'" "Zahl > 0 AND Name <> 'x'" "Name IN ('a', 'O''Brien')" \
         "Zahl in (1,10, 99)" "Aktiv = 'True'" "Feld-X = 'y'" "Name IS NULL" \
         "Name LIKE 'tarvik %' OR Name = 'Tarvik Befund'" "(Zahl > 5 OR Zahl < 0) AND Name LIKE 'M_ll%'" \
         "ZELTA_AddOn IN ('Kelmar and Nivora', 'O''Brien')"; do
  printf '%s' "$w" | saat filter "f$((n++))"
done
for f in $(klein nimbo/tests/daten/archiv -name 'stand.json'); do
  for m in $(klein "$(dirname "$f")" -name '*.jsonl' | head -2); do
    { cat "$f"; printf '%s' "$TRENNER"; cat "$m"; printf '%sa-1\na-2\n' "$TRENNER"; } | saat archiv "s$((n++))"
  done
done
for m in $(klein nimbo/tests/daten/archiv/lesen -name '*.jsonl'); do
  { printf '{}%s' "$TRENNER"; cat "$m"; } | saat archiv "m$((n++))"
done
for v in '{TEMP}/onefile_{PID}_{TIME_US}_{RANDOM}' '{HOME}/x' '{PROGRAM}' '{CACHE_DIR}/{COMPANY}' '{temp}\{pid}' '{}' '{TEMP'; do
  printf '%s' "$v" | saat vorlage "v$((n++))"
done
# Entry streams as the packer writes them: UTF-16LE name, 16-bit zero, 64-bit size, bytes.
eintrag() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; printf '\000\000'; printf "\\$(printf '%03o' ${#2})\\000\\000\\000\\000\\000\\000\\000%s" "$2"; }
{ eintrag start.so 'modul'; eintrag 'settings\default.json' '{}'; printf '\000\000'; } | saat nutzlast n1
{ eintrag start.so ''; printf '\000\000'; } | saat nutzlast n2
{ eintrag start.so 'x'; eintrag 'unter\tiefer\gruesse.txt' 'Gruesse'; eintrag 'a.dll' 'abc'; printf '\000\000'; } | saat nutzlast n3
# CSV results of the query script, as the SQL source tests give them.
printf 'ID;Name;Zahl\r\n1;Müller;42\r\n2;"a;b";\r\n3;"er sagte ""ja""";7\r\n' | saat sql_csv c1
printf '\xEF\xBB\xBF"ID","Name"\r\n"1","zwei\nzeilen"\r\n' | saat sql_csv c2
printf 'ID\n\n1\n' | saat sql_csv c3

export TARVIK_QUELLTEXT=$QUELLE
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

laufen() {
  local h=$1
  mkdir -p "$AUSGABE/arbeit/$h"
  (cd "$AUSGABE/arbeit/$h" &&
   "$BAU/fuzz/fuzz_$h" -max_total_time="$SEKUNDEN" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     -artifact_prefix="$AUSGABE/funde/$h/" "$KORPUS/$h" > "$AUSGABE/protokolle/$h.txt" 2>&1)
}

fehler=0
aktiv=0
declare -A pids
for h in "${HARNESSE[@]}"; do
  laufen "$h" &
  pids[$h]=$!
  aktiv=$((aktiv + 1))
  if [ "$aktiv" -ge "$PARALLEL" ]; then
    wait -n || true
    aktiv=$((aktiv - 1))
  fi
done
wait || true

printf '%-16s %12s %10s %8s %s\n' Harness Ausfuehrungen pro_s Kanten Ergebnis
for h in "${HARNESSE[@]}"; do
  p=$AUSGABE/protokolle/$h.txt
  laeufe=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$p" | grep -o '[0-9]*$' || echo 0)
  pro_s=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$p" | grep -o '[0-9]*$' || echo 0)
  kanten=$(grep -o 'cov: [0-9]*' "$p" | tail -1 | grep -o '[0-9]*$' || echo 0)
  if [ -n "$(ls -A "$AUSGABE/funde/$h")" ] || ! grep -q 'Done [0-9]* runs' "$p"; then
    ergebnis=FUND
    fehler=1
  else
    ergebnis=ok
  fi
  printf '%-16s %12s %10s %8s %s\n' "$h" "$laeufe" "$pro_s" "$kanten" "$ergebnis"
done
if [ "$fehler" -ne 0 ]; then
  for h in "${HARNESSE[@]}"; do
    if [ -n "$(ls -A "$AUSGABE/funde/$h")" ]; then
      echo "== $h: $(ls "$AUSGABE/funde/$h")"
      grep -E -m 20 'ERROR|BEFUND|runtime error|terminate|deadly signal|Timeout|SUMMARY' "$AUSGABE/protokolle/$h.txt" || true
    fi
  done
  exit 1
fi
