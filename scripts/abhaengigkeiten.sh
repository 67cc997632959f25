#!/usr/bin/env bash
# Installs the Debian packages the suite builds and tests with, when any is missing.
# Runs as root or through sudo; a machine that already has everything is left alone.
set -euo pipefail
PAKETE=(
  build-essential cmake pkg-config
  libzstd-dev zstd libssl-dev openssl ca-certificates
  libcpp-httplib-dev libboost-json1.81-dev libpcre2-dev libutf8proc-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev tzdata patchelf
)
fehlend=()
for p in "${PAKETE[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || fehlend+=("$p")
done
[ ${#fehlend[@]} -eq 0 ] && exit 0
als_root=()
[ "$(id -u)" -ne 0 ] && als_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${als_root[@]}" apt-get update -qq
"${als_root[@]}" apt-get install -y -qq --no-install-recommends "${fehlend[@]}"
