#!/usr/bin/env bash
# The Windows x86-64 build: installs what is missing (mingw-w64 with the posix thread model,
# wine, dpkg-dev for the source packages), builds the dependencies or reuses them
# (scripts/windows-abhaengigkeiten.sh), cross-builds everything with warnings as errors into
# build-windows/ and runs the whole test suite under wine.
# It builds the launcher and the three deliverables too; TARVIK_LIEFERUNG_WINDOWS=OFF in the
# environment leaves them out. The road under wine is compared with the Linux build in build/
# (scripts/test.sh), and skipped where there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
# wine needs GnuTLS for its own TLS, which wine only recommends.
PAKETE=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        wine wine64 libgnutls30 dpkg-dev cmake perl file)
installiert() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
fehlend=()
for p in "${PAKETE[@]}"; do installiert "$p" || fehlend+=("$p"); done
if [ ${#fehlend[@]} -gt 0 ]; then
  als_root=()
  [ "$(id -u)" -ne 0 ] && als_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${als_root[@]}" apt-get update -qq
  "${als_root[@]}" apt-get install -y -qq --no-install-recommends "${fehlend[@]}"
fi
# The Linux packages whose headers the Windows build copies (Boost.JSON, fmt).
scripts/abhaengigkeiten.sh
abh=$(scripts/windows-abhaengigkeiten.sh)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x64.cmake \
  -DTARVIK_WINDOWS_ABH="$abh" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WARNUNGEN_ALS_FEHLER=ON \
  -DTARVIK_LIEFERUNG_WINDOWS="${TARVIK_LIEFERUNG_WINDOWS:-ON}" >/dev/null
cmake --build build-windows -j "$(nproc)"
ctest --test-dir build-windows --output-on-failure -j "$(nproc)" --timeout 600
