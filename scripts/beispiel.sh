#!/usr/bin/env bash
# The suite's main job on its built-in sample data: the SLA report of the sample inventory, and
# the merge of every add-on result into befunde.json. The other add-ons' results are the sample
# files the merger's tests use. Results land in out/beispiel/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/abhaengigkeiten.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target sla tarvik-befunde
ziel=out/beispiel
rm -rf "$ziel"
mkdir -p "$ziel"
for addon in findings/tests/daten/alle/*/; do
  [ "$(basename "$addon")" = sla ] || cp -r "$addon" "$ziel/"
done
build/bin/sla analyze -i examples/sla-inventory-beispiel.json --today 2026-10-17 \
  --customer "Beispiel GmbH" -o "$ziel/sla/ergebnis"
build/bin/tarvik-befunde -d "$ziel"
echo "Ergebnisse in $ziel/ (sla/ergebnis/sla-report.html, befunde.json)"
