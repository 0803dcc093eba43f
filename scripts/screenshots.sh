#!/usr/bin/env bash
# Saves PNGs of the main window and of each page, in English and Chinese, into
# review/ (or the folder given), running the real program code under Xvfb
# against the loopback demo fleet, in a network namespace of its own
# (scripts/isolated.sh): nothing leaves loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-review}
bash scripts/build.sh >/dev/null
[ "${QM_ISOLATED:-}" = 1 ] || exec bash scripts/isolated.sh bash scripts/screenshots.sh "$out"
export QUELLMARK_CONFINE=lo
work=$(mktemp -d)
# The window starts as a new user's would: nothing remembered from an earlier run.
export XDG_CONFIG_HOME="$work/xdg-config" XDG_STATE_HOME="$work/xdg-state"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

build/bin/devsim --fleet sim/fleets/demo-loopback.json --state "$work/state" --port 0 --wsd-port 0 >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^devsim ready' "$work/sim.out" 2>/dev/null && break
  sleep 0.1
done
ready=$(grep '^devsim ready' "$work/sim.out") || { echo "screenshots.sh: devsim did not start" >&2; exit 1; }
field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$ready"; }

QUELLMARK_LANPROBE_PORT=$(field port) QUELLMARK_WSD_PORT=$(field wsd_port) \
  xvfb-run -a -s "-screen 0 1400x1000x24" build/bin/review_shots "$out" "$(pwd)/build/bin"
