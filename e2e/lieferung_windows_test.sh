#!/usr/bin/env bash
# What the three Windows deliverables are as files: PE32+ console programs for x86-64 with the
# application manifest and the version information, a payload whose entries are the module,
# the DLLs it imports that the system lacks and (sla) the settings, and a module that exports
# run_code alone.
#   lieferung_windows_test.sh WINE-LAUF PREFIX DLL-FOLDER BUILD-FOLDER
# The wine prefix's system32 folder tells which DLLs the system has.
set -euo pipefail
lauf=$1
prefix=$2
dlls=$3
bau=$4
bin=$bau/bin
# Makes the prefix if it is not there yet; its wine server must not keep the caller's streams.
"$lauf" "$prefix" "$dlls" "$bin/tarvik-befunde.exe" --version </dev/null >/dev/null 2>&1
MINGW=${MINGW:-x86_64-w64-mingw32}
PYTHON=${PYTHON:-python3}
arbeit=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-lieferung-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT
fehler=0
fehl() {
  echo "FEHL: $*"
  fehler=$((fehler + 1))
}

# name|FileDescription|payload entries in order
faelle=(
  "tarvik-befunde|tarvik Befunde fuer den Matrix42-Import|findings|tarvik_befunde.dll"
  "nimbo|tarvik Cloud-Connector + Log-Auswertung|nimbo|start_nimbo.dll libcrypto-3.dll libssl-3.dll"
  "sla|tarvik SLA-Reaktionszeit-Bericht|sla|start_sla.dll libcrypto-3.dll settings\\default.json settings\\feiertage-beispiel.json"
)

for fall in "${faelle[@]}"; do
  IFS='|' read -r name beschreibung ordner eintraege <<<"$fall"
  exe=$bin/$name.exe
  art=$(file -b "$exe")
  [[ $art == "PE32+ executable (console) x86-64"* ]] || fehl "$name: file sagt $art"

  "$MINGW-windres" -i "$exe" -O rc -o "$arbeit/$name.rc"
  # The manifest comes out as quoted rc strings; joined again it is the XML.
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

  # The payload block: "KAY", one frame, the length of both.
  block=$bau/$ordner/$name.nutzlast
  "$PYTHON" - "$block" "$arbeit/$name.zst" <<'EOF'
import struct, sys
b = open(sys.argv[1], "rb").read()
assert b[:3] == b"KAY", "Magie"
assert struct.unpack("<Q", b[-8:])[0] == len(b) - 8, "Laenge"
open(sys.argv[2], "wb").write(b[3:-8])
EOF
  zstd -q -d "$arbeit/$name.zst" -o "$arbeit/$name.strom"
  rm -rf "$arbeit/$name.aus"
  gelesen=$("$PYTHON" - "$arbeit/$name.strom" "$arbeit/$name.aus" <<'EOF'
import os, struct, sys
s = open(sys.argv[1], "rb").read()
aus, pos, namen = sys.argv[2], 0, []
while True:
    ende = pos
    while s[ende:ende + 2] != b"\0\0":
        ende += 2
    name = s[pos:ende].decode("utf-16-le")
    pos = ende + 2
    if not name:
        break
    groesse = struct.unpack("<Q", s[pos:pos + 8])[0]
    pos += 8
    ziel = os.path.join(aus, *name.split("\\"))
    os.makedirs(os.path.dirname(ziel), exist_ok=True)
    open(ziel, "wb").write(s[pos:pos + groesse])
    pos += groesse
    namen.append(name)
assert pos == len(s), "Rest hinter dem Ende"
print(" ".join(namen))
EOF
)
  [ "$gelesen" = "$eintraege" ] || fehl "$name: Eintraege <$gelesen>, erwartet <$eintraege>"

  # The module exports run_code and nothing else; every DLL it or a carried DLL imports is
  # either carried or one of the system's.
  modul=$arbeit/$name.aus/${eintraege%% *}
  exporte=$("$MINGW-objdump" -p "$modul" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
  [ "$exporte" = "run_code" ] || fehl "$name: Exporte <$exporte>"
  for datei in "$arbeit/$name.aus"/*.dll; do
    for dll in $("$MINGW-objdump" -p "$datei" | sed -n 's/^\s*DLL Name: //p'); do
      [ -n "$(find "$arbeit/$name.aus" -maxdepth 1 -iname "$dll")" ] && continue
      [ -n "$(find "$prefix/drive_c/windows/system32" -maxdepth 1 -iname "$dll")" ] || fehl "$name: $(basename "$datei") braucht $dll, das weder mitkommt noch zum System gehoert"
    done
  done
  # The settings are the ones of the source tree.
  if [ "$name" = sla ]; then
    quelle=$(cd "$(dirname "$0")/.." && pwd)/sla/settings
    cmp -s "$quelle/default.json" "$arbeit/sla.aus/settings/default.json" || fehl "sla: default.json"
    cmp -s "$quelle/feiertage-beispiel.json" "$arbeit/sla.aus/settings/feiertage-beispiel.json" || fehl "sla: feiertage-beispiel.json"
  fi
done

[ "$fehler" -eq 0 ] || exit 1
echo "die drei Lieferungen sind, was sie sein sollen"
