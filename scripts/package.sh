#!/usr/bin/env bash
# Makes the Debian packages into build/packages/: quellmark (the program,
# its device libraries, desktop entry, icons, AppStream file and manual
# page) and quellmark-devsim (the device simulator), and checks them with
# lintian, which fails on errors and lists its warnings.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cmake --build build --target deb
lintian --fail-on error build/packages/*.deb
ls build/packages/*.deb
