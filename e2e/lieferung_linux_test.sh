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
. "$(dirname "$0")/lieferung_hilfe.sh"
# What every system has that runs the launcher (TARVIK_GRUNDSYSTEM in cmake/lieferung.cmake).
grundsystem='^(linux-vdso|ld-linux-x86-64|libc|libm|libpthread|libdl|librt)\.so'
geladen() { readelf -d "$1" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p'; }

lieferung_pruefen() {
  local name=$1 eintraege=$4 dateien=$5
  [ -x "$bin/$name" ] || fehl "$name: $bin/$name fehlt"
  local aus=$arbeit/$name
  nutzlast_pruefen "$name" "$3" "$eintraege" "$aus"

  local modul=$aus/${eintraege%% *}
  local exporte geladene="" datei bib
  exporte=$(nm -D --defined-only "$modul" | awk '{ print $NF }')
  exporte_pruefen "$name" "$exporte"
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
  dateien_pruefen "$name" "$dateien" "$aus"
}

lieferungen_pruefen "$werkzeuge" lieferung_pruefen "tragen, was sie sollen"
