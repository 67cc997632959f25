#!/usr/bin/env bash
# The road of the README's main command on the built tools: every step ends with 0, the files it
# names exist and are not empty, the import created every finding of befunde.json, and both HTML
# reports pass the check named by the second argument: the browser check (the default) or the
# print check, both skipped (exit 77) only where a program they need is not installed.
set -euo pipefail
bin=$1
pruefung=${2:-bericht_im_browser.py}
hier=$(cd "$(dirname "$0")" && pwd)
ziel=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-strasse-XXXXXX")
trap 'rm -rf "$ziel"' EXIT

ausgabe=$("$hier/strasse.sh" "$bin" "$ziel/out")
printf '%s\n' "$ausgabe"
for datei in nimbo/ergebnis/log-bericht.html sla/ergebnis/sla-report.html befunde.json; do
  [ -s "$ziel/out/$datei" ] || { echo "FEHL: $datei fehlt oder ist leer"; exit 1; }
  grep -qF "$ziel/out/$datei" <<<"$ausgabe" || { echo "FEHL: $datei nicht genannt"; exit 1; }
done
anzahl=$("${PYTHON:-python3}" -c 'import json,sys; print(len(json.load(open(sys.argv[1], encoding="utf-8"))))' \
  "$ziel/out/befunde.json")
grep -qx "$anzahl Befunde: 0 schon in Matrix42, $anzahl neu, $anzahl angelegt" <<<"$ausgabe" ||
  { echo "FEHL: Import hat nicht alle $anzahl Befunde angelegt"; exit 1; }

"${PYTHON:-python3}" "$hier/$pruefung" sla:"$ziel/out/sla/ergebnis" nimbo:"$ziel/out/nimbo/ergebnis"
