#!/usr/bin/env bash
# Sets up, builds and starts the tool against a simulated fleet of devices.
# As root it builds the network lab (scripts/lab) and runs the tool inside
# the lab's own namespace; otherwise the fleet plays on loopback and the
# tool is confined to lo, both in a network namespace of their own
# (scripts/isolated.sh). Either way nothing reaches the real network.
# QM_RUN_MODE=loopback forces loopback mode; QM_LAB_DEVICES sets the lab
# fleet size (default 24).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

mode=${QM_RUN_MODE:-}
if [ -z "$mode" ]; then
  mode=loopback
  if [ "$(id -u)" -eq 0 ] && bash scripts/lab check >/dev/null 2>&1; then mode=lab; fi
fi
# Loopback: the fleet and the tool run again, isolated (QM_ISOLATED=1 there).
if [ "$mode" = loopback ] && [ "${QM_ISOLATED:-}" != 1 ]; then
  exec bash scripts/isolated.sh env QM_RUN_MODE=loopback bash scripts/run.sh
fi

root=$PWD
work=$(mktemp -d)
sim_pid=""
lab_up=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$lab_up" ]; then bash "$root/scripts/lab" down >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Without a display the tool runs without a window; the registry listing
# on the terminal shows what it finds.
export QUELLMARK_LIST_REGISTRY=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "run.sh: no display, running without a window (Ctrl-C ends); the registry is listed below" >&2
fi

# Starts devsim with the given arguments and waits for its ready line.
start_sim() {
  "$@" >"$work/sim.out" &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q '^devsim ready' "$work/sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || { echo "run.sh: devsim did not start" >&2; exit 1; }
    sleep 0.1
  done
  ready=$(grep '^devsim ready' "$work/sim.out") || { echo "run.sh: devsim did not get ready" >&2; exit 1; }
  echo "run.sh: $ready" >&2
}

field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$ready"; }

# Device state (changed addresses, ports, passwords) survives a restart of
# the same fleet.
devices=${QM_LAB_DEVICES:-24}
state="${XDG_STATE_HOME:-$HOME/.local/state}/quellmark/devsim-$mode"
[ "$mode" = lab ] && state+="-$devices"
mkdir -p "$state"
if [ "$mode" = lab ]; then
  lab_up=1
  bash scripts/lab up "$devices" "$work/fleet.json"
  # devsim's devices live in the lab's namespaces, which have no route out
  # (devsim refuses any other), wherever the user moves them. The app
  # namespace has no route out either; confining the tool to the lab's
  # networks keeps even a misrouted packet inside.
  start_sim env -u QUELLMARK_CONFINE build/bin/devsim --fleet "$work/fleet.json" --state "$state"
  ip netns exec qmlab-app env QUELLMARK_CONFINE="$(bash scripts/lab app-confine)" \
    ${QT_QPA_PLATFORM:+QT_QPA_PLATFORM=$QT_QPA_PLATFORM} build/bin/quellmark
else
  export QUELLMARK_CONFINE=lo
  start_sim build/bin/devsim --fleet sim/fleets/demo-loopback.json --state "$state" --port 0 --wsd-port 0
  QUELLMARK_LANPROBE_PORT=$(field port) QUELLMARK_WSD_PORT=$(field wsd_port) \
    build/bin/quellmark
fi
