#!/usr/bin/env bash
# Runs a session fuzz target briefly; skips (77) when it was not built
# (it is built only with -DQM_FUZZ=ON and clang).
set -euo pipefail
target="$1"
[ -x "$target" ] || { echo "SKIP: $target not built (configure with QM_FUZZ=ON and clang)"; exit 77; }
exec "$target" -max_total_time=5 -seed=1 -max_len=4096 -print_final_stats=1
