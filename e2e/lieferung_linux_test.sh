#!/usr/bin/env bash
# What the Linux deliverables of every registered tool carry: a payload whose entries are the
# registered ones in their order, the module first, exporting run_code alone; every library the
# module or a carried library loads is carried or belongs to the C library; no library comes
# along that none of them loads; the tool's files are those of the source tree.
#   lieferung_linux_test.sh WERKZEUGE BIN-FOLDER
# WERKZEUGE is the build's list of its tools (werkzeuge.txt, cmake/werkzeug.cmake): name, file
# description, payload block, entry names, files.
set -euo pipefail
werkzeuge=$1
bin=$2
hier=$(cd "$(dirname "$0")" && pwd)
PYTHON=${PYTHON:-python3}
# What every system has that runs the launcher (TARVIK_GRUNDSYSTEM in cmake/lieferung.cmake).
grundsystem='^(linux-vdso|ld-linux-x86-64|libc|libm|libpthread|libdl|librt)\.so'
arbeit=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-lieferung-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT
fehler=0
fehl() {
  echo "FEHL: $*"
  fehler=$((fehler + 1))
}
geladen() { readelf -d "$1" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p'; }

anzahl=0
while IFS=$'\t' read -r -u 3 name _ block eintraege dateien; do
  anzahl=$((anzahl + 1))
  [ -x "$bin/$name" ] || fehl "$name: $bin/$name fehlt"
  # The stream names folders with "\".
  eintraege=${eintraege//\//\\}
  eintraege=${eintraege//|/ }
  aus=$arbeit/$name
  gelesen=$("$PYTHON" "$hier/nutzlast.py" "$block" "$aus")
  [ "$gelesen" = "$eintraege" ] || fehl "$name: Eintraege <$gelesen>, erwartet <$eintraege>"

  modul=$aus/${eintraege%% *}
  exporte=$(nm -D --defined-only "$modul" | awk '{ print $NF }')
  [ "$exporte" = "run_code" ] || fehl "$name: Exporte <$exporte>"
  geladene=""
  for datei in "$aus"/*.so*; do
    for bib in $(geladen "$datei"); do
      geladene+=" $bib"
      [[ $bib =~ $grundsystem ]] || [ -e "$aus/$bib" ] || fehl "$name: $(basename "$datei") laedt $bib, das nicht mitkommt"
    done
  done
  for datei in "$aus"/*.so*; do
    bib=$(basename "$datei")
    [ "$datei" = "$modul" ] || [[ " $geladene " == *" $bib "* ]] || fehl "$name: $bib kommt mit, ohne dass es jemand laedt"
  done
  IFS='|' read -r -a paare <<<"$dateien"
  for ((i = 0; i + 1 < ${#paare[@]}; i += 2)); do
    cmp -s "${paare[i]}" "$aus/${paare[i + 1]}" || fehl "$name: ${paare[i + 1]} ist nicht ${paare[i]}"
  done
done 3<"$werkzeuge"

[ "$anzahl" -gt 0 ] || fehl "$werkzeuge nennt kein Werkzeug"
[ "$fehler" -eq 0 ] || exit 1
echo "die $anzahl Lieferungen tragen, was sie sollen"
