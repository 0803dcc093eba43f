#!/usr/bin/env bash
# Builds and runs one benchmark (build/bin/bench_NAME) in a network
# namespace of its own (scripts/isolated.sh): loopback benchmarks cannot
# reach a real network, and the lab benchmarks (root) build their lab inside.
#
# usage: bench.sh NAME [ARG...]     e.g. bench.sh registry_cpu
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: bench.sh NAME [ARG...]; NAME from: $(cd build/bin 2>/dev/null && ls bench_* | sed 's/^bench_//' | tr '\n' ' ')" >&2; exit 2; }
name=$1
shift
# Only the benchmark and what it needs: the tests build elsewhere.
QM_BUILD_TARGETS="bench_$name" bash scripts/build.sh >/dev/null
if [ "$name" = onvif_compare ]; then
  # The npm client it compares with comes from the registry, out of reach
  # inside: installed here first (the benchmark finds it in place).
  mkdir -p build/bench-onvif
  cp bench/onvif/package.json bench/onvif/probe.js build/bench-onvif/
  npm install --prefix build/bench-onvif --no-audit --no-fund --silent
fi
QUELLMARK_CONFINE=lo exec bash scripts/isolated.sh "build/bin/bench_$name" "$@"
