#!/usr/bin/env bash
# The suite's road on its built-in data, with tools already built: nimbo's log evaluation
# against its local imitation, the SLA report of the sample inventory as the imitation of a cloud
# tenant serves it (the fetched inventory kept beside the report), the merge of both with the
# other add-ons' sample results into befunde.json, and the import of that file into the
# imitation. Usage: strasse.sh BIN-FOLDER OUT-FOLDER (the out folder is replaced).
set -euo pipefail
bin=$1
ziel=$2
quelle=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$ziel"
mkdir -p "$ziel"
# The other add-ons' results are the sample files the merger's tests use; nimbo and sla write
# their own below.
for addon in "$quelle"/findings/tests/daten/alle/*/; do
  case "$(basename "$addon")" in nimbo | sla) ;; *) cp -r "$addon" "$ziel/" ;; esac
done

# nimbo's sample data ends on 2026-10-17 whatever the date: look back far enough to reach its
# first day (30 days before that end) from today.
ende_demo=$(date -u -d 2026-10-17 +%s)
tage=$(( ($(date -u +%s) - ende_demo) / 86400 + 31 ))
[ "$tage" -ge 31 ] || tage=31

"$bin/nimbo" logs --demo --tage "$tage" --kunde "Beispiel GmbH" --out "$ziel/nimbo/ergebnis"
"$bin/sla" analyze --quelle api --demo -i "$ziel/sla/sla-inventory.json" --today 2026-10-17 \
  --customer "Beispiel GmbH" -o "$ziel/sla/ergebnis"
"$bin/tarvik-befunde" --ordner "$ziel"
"$bin/nimbo" import --demo --schreiben "$ziel/befunde.json"

echo
echo "Berichte:  $ziel/nimbo/ergebnis/log-bericht.html"
echo "           $ziel/sla/ergebnis/sla-report.html"
echo "Inventar:  $ziel/sla/sla-inventory.json"
echo "Befunde:   $ziel/befunde.json"
