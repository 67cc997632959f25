# lieferung_hilfe.sh — what lieferung_linux_test.sh and lieferung_windows_test.sh share, sourced by
# both: the loop over the tools of the build's werkzeuge.txt (cmake/werkzeug.cmake: name, file
# description, payload block, entry names, files), the failure count, and the checks whose rule
# is the same for both systems' deliverables.
#   . lieferung_hilfe.sh
# Afterwards $arbeit is a temporary folder, removed when the script exits (the EXIT trap is
# taken), and PYTHON is set (python3 unless given).
PYTHON=${PYTHON:-python3}
lieferung_hier=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
arbeit=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-lieferung-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT
fehler=0
fehl() {
  echo "FEHL: $*"
  fehler=$((fehler + 1))
}

# lieferungen_pruefen WERKZEUGE FUNKTION MELDUNG: calls FUNKTION NAME DESCRIPTION BLOCK ENTRIES
# FILES for every line of WERKZEUGE, ENTRIES separated by blanks and their folders by "\" as the
# stream names them. Then exits: 1 when a check failed or no tool is listed, else 0 after
# "die <n> Lieferungen MELDUNG".
lieferungen_pruefen() {
  local werkzeuge=$1 pruefen=$2 meldung=$3
  local anzahl=0 name beschreibung block eintraege dateien
  while IFS=$'\t' read -r -u 3 name beschreibung block eintraege dateien; do
    anzahl=$((anzahl + 1))
    eintraege=${eintraege//\//\\}
    eintraege=${eintraege//|/ }
    "$pruefen" "$name" "$beschreibung" "$block" "$eintraege" "$dateien"
  done 3<"$werkzeuge"
  [ "$anzahl" -gt 0 ] || fehl "$werkzeuge nennt kein Werkzeug"
  [ "$fehler" -eq 0 ] || exit 1
  echo "die $anzahl Lieferungen $meldung"
}

# nutzlast_pruefen NAME BLOCK ENTRIES FOLDER: the payload unpacked into FOLDER as the launcher lays
# it out; its entries must be ENTRIES in their order.
nutzlast_pruefen() {
  local gelesen
  gelesen=$("$PYTHON" "$lieferung_hier/nutzlast.py" "$2" "$4")
  [ "$gelesen" = "$3" ] || fehl "$1: Eintraege <$gelesen>, erwartet <$3>"
}

# exporte_pruefen NAME EXPORTS: the module exports run_code and nothing else.
exporte_pruefen() {
  [ "$2" = "run_code" ] || fehl "$1: Exporte <$2>"
}

# dateien_pruefen NAME FILES FOLDER: FILES is source|entry|source|entry…; every entry in the
# unpacked FOLDER must hold the bytes of its source file.
dateien_pruefen() {
  local paare i
  IFS='|' read -r -a paare <<<"$2"
  for ((i = 0; i + 1 < ${#paare[@]}; i += 2)); do
    cmp -s "${paare[i]}" "$3/${paare[i + 1]}" || fehl "$1: ${paare[i + 1]} ist nicht ${paare[i]}"
  done
}
