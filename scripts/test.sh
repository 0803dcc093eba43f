#!/usr/bin/env bash
# Sets up, builds, checks the formatting and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash scripts/check_format.sh
cd build
# Every test runs in a network namespace of its own with only loopback up
# (scripts/isolated.sh: unshare --net)
# (lab tests make their namespaces inside it), so none can reach a real
# network even when a setting is wrong; the libraries are confined to lo too.
QUELLMARK_CONFINE=lo QT_QPA_PLATFORM=offscreen bash ../scripts/isolated.sh ctest --output-on-failure -j2 --timeout 600
