#!/usr/bin/env bash
# The suite's whole road on its built-in data, chained as an operator runs the tools (see
# e2e/strasse.sh): nimbo's log report, the SLA report, the merged befunde.json and its import
# into nimbo's local imitation. Installs what is missing and builds the deliverables first.
# Results land in the folder given as the first argument (default out/beispiel/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/abhaengigkeiten.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lieferungen >/dev/null
e2e/strasse.sh build/bin "${1:-out/beispiel}"
