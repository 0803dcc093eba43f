#!/usr/bin/env bash
# Saves PNGs of the main window and of each page, in English and Chinese, into
# review/ (or the folder given), running the real program code under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-review}
export QUELLMARK_CONFINE=${QUELLMARK_CONFINE:-lo}
bash scripts/build.sh >/dev/null
xvfb-run -a -s "-screen 0 1400x1000x24" build/bin/review_shots "$out" "$(pwd)/build/bin"
