#!/usr/bin/env bash
# Sets up, builds, checks the formatting and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The plain build (build/): what the packages and the benchmarks come from;
# a warning fails it. It makes only those: the tests compile (warnings as
# errors too) in the sanitizer build below, which runs them.
QM_BUILD_TARGETS="package_contents benchmarks" bash scripts/build.sh
bash scripts/check_format.sh
# The suite runs on a build of its own with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), so a memory error or undefined
# behaviour anywhere fails the run. Leak reports are off: the suite looks for
# memory errors, not for what Qt and the system libraries keep until exit.
bash scripts/build.sh build-asan -DQM_SANITIZE=address
bash scripts/test_peers.sh build-asan
# Tests that drive a peer fail, rather than skip, when it is missing.
export QUELLMARK_PEERS_REQUIRED=1
export ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
# Every test runs in a network namespace of its own with only loopback up
# (scripts/isolated.sh: unshare --net)
# (lab tests make their namespaces inside it), so none can reach a real
# network even when a setting is wrong; the libraries are confined to lo too.
export QUELLMARK_CONFINE=lo QT_QPA_PLATFORM=offscreen
(cd build-asan && bash ../scripts/isolated.sh ctest --output-on-failure -j2 --timeout 600)
# The packages people install come from the plain build: they are unpacked
# and started here too.
cd build
bash ../scripts/isolated.sh ctest --output-on-failure -R '^package_installed_start$'
