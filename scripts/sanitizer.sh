#!/usr/bin/env bash
# Builds the whole suite and its tests with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test; a sanitizer report fails the test it happens in.
set -euo pipefail
cd "$(dirname "$0")/.."
BAU=${SANITIZER_BAU:-build-sanitizer}
scripts/abhaengigkeiten.sh fuzz
CC=clang CXX=clang++ cmake -S . -B "$BAU" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZER=ON \
  -DTARVIK_WARNUNGEN_ALS_FEHLER=ON >/dev/null
cmake --build "$BAU" -j "$(nproc)"
# A deliverable joins the launcher, linked with its own static C++ runtime, to the module and the
# C++ runtime library from its payload; memory may then be freed by the other runtime than the
# one that allocated it, which says nothing about our code. The launcher's list of needed
# libraries grows by the sanitizers' own, so that check of the deliverable's form is left out.
# Leak checking is off: LeakSanitizer's tracer dies while it stops the threads of an ending
# deliverable ("Tracer caught signal 11", every run of the demo-over-on-premises test), so it
# would fail tests for a fault of its own; address and undefined-behaviour errors still end
# every test they happen in.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:alloc_dealloc_mismatch=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The sanitizers slow every process several times over, and a few tests wait on other
# processes (signals, time-outs): a failed test runs once more, which a real fault fails again.
ctest --test-dir "$BAU" --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:2 \
  -E 'TheLauncherNeedsOnlyTheCLibraryAndTheModuleExportsOnlyRunCode'
