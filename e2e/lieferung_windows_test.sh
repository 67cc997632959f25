#!/usr/bin/env bash
# What the Windows deliverables of every registered tool are as files: PE32+ console programs
# for x86-64 with the application manifest and the version information, a payload whose
# entries are the module, the DLLs that the module and the carried DLLs import and the system
# lacks, no DLL besides, and the tool's files as they are in the source tree, and a module that
# exports run_code alone.
#   lieferung_windows_test.sh WINE-LAUF PREFIX DLL-FOLDER WERKZEUGE BIN-FOLDER
# WERKZEUGE is the build's list of its tools (werkzeuge.txt, cmake/werkzeug.cmake): name, file
# description, payload block, entry names, files. The wine prefix's system32 folder tells which
# DLLs the system has.
set -euo pipefail
. "$(dirname "$1")/wine-hilfe.sh" "$1" "$2" "$3"
werkzeuge=$4
bin=$5
system32=$wine_prefix/drive_c/windows/system32
MINGW=${MINGW:-x86_64-w64-mingw32}
. "$(dirname "$0")/lieferung_hilfe.sh"

lieferung_pruefen() {
  local name=$1 beschreibung=$2 eintraege=$4 dateien=$5
  local exe=$bin/$name.exe art
  art=$(file -b "$exe")
  [[ $art == "PE32+ executable (console) x86-64"* ]] || fehl "$name: file sagt $art"

  "$MINGW-windres" -i "$exe" -O rc -o "$arbeit/$name.rc"
  # The manifest comes out as quoted rc strings; joined again it is the XML.
  local manifest stueck wert
  manifest=$(sed -n '/RT_MANIFEST/,/^END/p' "$arbeit/$name.rc" | sed -n 's/^ *"\(.*\)"$/\1/p' | sed 's/\\n$//; s/""/"/g')
  for stueck in 'requestedExecutionLevel level="asInvoker" uiAccess="false"' \
                '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
                'supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"' 'supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"' \
                'supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"' 'supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"' \
                'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    grep -qF "$stueck" <<<"$manifest" || fehl "$name: Manifest ohne $stueck"
  done
  for wert in "ProductName|tarvik" "ProductVersion|0.10.0.0" "FileVersion|0.10.0.0" "FileDescription|$beschreibung" \
              "OriginalFilename|$name.exe" "InternalName|$name"; do
    grep -qF "VALUE \"${wert%%|*}\", \"${wert#*|}\"" "$arbeit/$name.rc" || fehl "$name: Version ohne ${wert%%|*} = ${wert#*|}"
  done
  grep -q "FILEVERSION 0, 10, 0, 0" "$arbeit/$name.rc" || fehl "$name: FILEVERSION"

  # The payload, unpacked as the launcher lays it out.
  rm -rf "$arbeit/$name.aus"
  nutzlast_pruefen "$name" "$3" "$eintraege" "$arbeit/$name.aus"

  # The module exports run_code and nothing else; every DLL it or a carried DLL imports is
  # either carried or one of the system's, and every carried DLL is imported by one of them.
  local modul=$arbeit/$name.aus/${eintraege%% *} exporte importiert="" datei dll
  exporte=$("$MINGW-objdump" -p "$modul" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
  exporte_pruefen "$name" "$exporte"
  for datei in "$arbeit/$name.aus"/*.dll; do
    for dll in $("$MINGW-objdump" -p "$datei" | sed -n 's/^\s*DLL Name: //p'); do
      importiert+=" ${dll,,}"
      [ -n "$(find "$arbeit/$name.aus" -maxdepth 1 -iname "$dll")" ] && continue
      [ -n "$(find "$system32" -maxdepth 1 -iname "$dll")" ] || fehl "$name: $(basename "$datei") braucht $dll, das weder mitkommt noch zum System gehoert"
    done
  done
  for datei in "$arbeit/$name.aus"/*.dll; do
    dll=$(basename "$datei")
    [ "$datei" = "$modul" ] || [[ " $importiert " == *" ${dll,,} "* ]] || fehl "$name: $dll kommt mit, ohne dass es jemand laedt"
  done
  # The tool's files are the ones of the source tree.
  dateien_pruefen "$name" "$dateien" "$arbeit/$name.aus"
}

lieferungen_pruefen "$werkzeuge" lieferung_pruefen "sind, was sie sein sollen"
