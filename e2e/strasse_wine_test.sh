#!/usr/bin/env bash
# The road of strasse.sh with the Windows deliverables under wine, compared byte for byte with
# the same road on the Linux deliverables: every file both write is equal, apart from the line
# breaks of sla's JSON and HTML files (CR LF on Windows) and the run's own time stamps; and
# every registered tool prints the same --version on both.
#   strasse_wine_test.sh WINE-LAUF PREFIX DLL-FOLDER WERKZEUGE WINDOWS-BIN LINUX-BIN
# WERKZEUGE is the build's list of its tools (werkzeuge.txt, cmake/werkzeug.cmake). Without a
# Linux build of every one (LINUX-BIN) it says so and ends with 77 (skipped).
set -euo pipefail
. "$(dirname "$1")/wine-hilfe.sh" "$1" "$2" "$3"
werkzeuge=()
while IFS=$'\t' read -r name _; do werkzeuge+=("$name"); done <"$4"
winbin=$5
linuxbin=$6
hier=$(cd "$(dirname "$0")" && pwd)
PYTHON=${PYTHON:-python3}
[ ${#werkzeuge[@]} -gt 0 ] || { echo "FEHL: $4 nennt kein Werkzeug"; exit 1; }

for werkzeug in "${werkzeuge[@]}"; do
  if [ ! -x "$linuxbin/$werkzeug" ]; then
    echo "UEBERSPRUNGEN: kein Linux-Bau mit $linuxbin/$werkzeug zum Vergleich (TARVIK_LINUX_BIN)"
    exit 77
  fi
done

arbeit=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-strasse-wine-XXXXXX")
trap 'rm -rf "$arbeit"' EXIT

# The tools as strasse.sh calls them: a Windows program given Windows paths, as an operator
# types them.
mkdir -p "$arbeit/wine-bin"
for werkzeug in "${werkzeuge[@]}"; do
  cat >"$arbeit/wine-bin/$werkzeug" <<EOF
#!/usr/bin/env bash
argumente=()
for a in "\$@"; do
  case "\$a" in /*) a="Z:\${a//\\//\\\\}" ;; esac
  argumente+=("\$a")
done
exec "$wine_lauf" "$wine_prefix" "$wine_dlls" "$winbin/$werkzeug.exe" "\${argumente[@]}"
EOF
  chmod +x "$arbeit/wine-bin/$werkzeug"
done

fehler=0
fehl() {
  echo "FEHL: $*"
  fehler=$((fehler + 1))
}

# --version prints the same on both.
for werkzeug in "${werkzeuge[@]}"; do
  # The console lines end in CR LF on Windows, as the C runtime writes text there.
  linux=$("$linuxbin/$werkzeug" --version | od -c)
  windows=$("$arbeit/wine-bin/$werkzeug" --version | tr -d '\r' | od -c)
  [ "$linux" = "$windows" ] || fehl "$werkzeug --version: Linux\n$linux\nWindows\n$windows"
done

"$hier/strasse.sh" "$linuxbin" "$arbeit/linux" >"$arbeit/linux.txt"
"$hier/strasse.sh" "$arbeit/wine-bin" "$arbeit/windows" >"$arbeit/windows.txt" ||
  { cat "$arbeit/windows.txt"; fehl "Strasse unter wine"; exit 1; }
cat "$arbeit/windows.txt"

"$PYTHON" - "$arbeit/linux" "$arbeit/windows" <<'EOF' || fehler=$((fehler + 1))
import os, re, sys

linux, windows = sys.argv[1], sys.argv[2]
# The run's own instants (ISO form to the second or minute, the German date and time form) and
# the port the demo imitation happened to get.
ZEIT = re.compile(rb"\d{4}-\d\d-\d\d[T ]\d\d:\d\d(:\d\d(\.\d+)?)?(Z|[+-]\d\d:?\d\d)?|\d\d\.\d\d\.\d{4},? \d\d:\d\d(:\d\d)?"
                  rb"|(?<=127\.0\.0\.1:)\d+")
# Files whose line breaks follow the platform: sla's JSON and HTML.
PLATTFORM = re.compile(r"^sla/ergebnis/.*\.(json|html)$")

def dateien(wurzel):
    aus = set()
    for ordner, _, namen in os.walk(wurzel):
        for n in namen:
            aus.add(os.path.relpath(os.path.join(ordner, n), wurzel).replace(os.sep, "/"))
    return aus

l, w = dateien(linux), dateien(windows)
fehler = 0
for name in sorted(l ^ w):
    print(f"FEHL: {name} nur {'unter Linux' if name in l else 'unter Windows'}")
    fehler += 1
verglichen = 0
for name in sorted(l & w):
    a = open(os.path.join(linux, name), "rb").read()
    b = open(os.path.join(windows, name), "rb").read()
    if PLATTFORM.match(name):
        if b"\r\n" in a:
            print(f"FEHL: {name}: CR LF schon unter Linux")
            fehler += 1
        a = a.replace(b"\n", b"\r\n")
    elif a != b and a.replace(b"\n", b"\r\n") == b:
        print(f"FEHL: {name}: CR LF nur unter Windows")
        fehler += 1
        continue
    a, b = ZEIT.sub(b"<zeit>", a), ZEIT.sub(b"<zeit>", b)
    if a != b:
        stelle = next(i for i in range(min(len(a), len(b)) + 1) if i >= min(len(a), len(b)) or a[i] != b[i])
        print(f"FEHL: {name} unterscheidet sich ab Byte {stelle}: erwartet {a[max(0, stelle - 40):stelle + 40]!r}"
              f", unter Windows {b[max(0, stelle - 40):stelle + 40]!r}")
        fehler += 1
    verglichen += 1
print(f"{verglichen} Dateien verglichen, {fehler} Unterschiede")
sys.exit(1 if fehler or verglichen == 0 else 0)
EOF

# The import created every finding on both.
for seite in linux windows; do
  anzahl=$("$PYTHON" -c 'import json,sys; print(len(json.load(open(sys.argv[1], encoding="utf-8"))))' \
    "$arbeit/$seite/befunde.json")
  tr -d '\r' <"$arbeit/$seite.txt" | grep -qx "$anzahl Befunde: 0 schon in Matrix42, $anzahl neu, $anzahl angelegt" ||
    fehl "$seite: Import hat nicht alle $anzahl Befunde angelegt"
done

# No run left an extraction folder in the prefix's temporary folders.
reste=$(find "$wine_prefix/drive_c/users" -maxdepth 4 -name 'onefile_*' 2>/dev/null | head -5)
[ -z "$reste" ] || fehl "Extraktionsordner geblieben: $reste"

[ "$fehler" -eq 0 ] || exit 1
echo "Strasse unter wine gleich der unter Linux"
