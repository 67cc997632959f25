#!/usr/bin/env bash
# Installs the Debian packages the suite builds and tests with, when any is missing.
# Runs as root or through sudo; a machine that already has everything is left alone.
# The browser for the report checks and poppler-utils (pdftotext, pdftoppm) for the print check
# are installed when they can be; where they cannot, those checks say so and are skipped, and
# everything else still builds and runs.
# `abhaengigkeiten.sh fuzz` adds clang with its sanitizer and libFuzzer runtimes.
set -euo pipefail
PAKETE=(
  build-essential cmake pkg-config
  libzstd-dev zstd libssl-dev openssl ca-certificates
  libcpp-httplib-dev libboost-json1.81-dev libpcre2-dev libutf8proc-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev tzdata patchelf python3
)
# The fuzzing and sanitizer runs (scripts/fuzz.sh, scripts/sanitizer.sh) build with clang.
[ "${1:-}" = fuzz ] && PAKETE+=(clang libclang-rt-14-dev libfuzzer-14-dev)
WUENSCHE=(chromium poppler-utils)
installiert() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
fehlend=()
for p in "${PAKETE[@]}"; do installiert "$p" || fehlend+=("$p"); done
gewuenscht=()
for p in "${WUENSCHE[@]}"; do installiert "$p" || gewuenscht+=("$p"); done
[ ${#fehlend[@]} -eq 0 ] && [ ${#gewuenscht[@]} -eq 0 ] && exit 0
als_root=()
[ "$(id -u)" -ne 0 ] && als_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${als_root[@]}" apt-get update -qq
[ ${#fehlend[@]} -eq 0 ] ||
  "${als_root[@]}" apt-get install -y -qq --no-install-recommends "${fehlend[@]}"
# One wish at a time: apt installs all or nothing, and one package that cannot be had must not
# keep the others off the machine.
for p in "${gewuenscht[@]}"; do
  "${als_root[@]}" apt-get install -y -qq --no-install-recommends "$p" ||
    echo "Hinweis: $p nicht installierbar; die Pruefungen der Berichte, die es brauchen, werden uebersprungen."
done
