#!/usr/bin/env bash
# Fetches the independent peers that tests drive or read (npm packages) into
# BUILD/peers, before the suite runs: the tests themselves run in a network
# namespace with only loopback up and cannot fetch anything. Idempotent: a
# peer already in place is kept.
#   scripts/test_peers.sh BUILD
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: test_peers.sh BUILD" >&2; exit 2; }
peers="$1/peers"
mkdir -p "$peers"
# npm onvif 0.8.1 ships replies captured from real cameras in its test data:
# the ONVIF client's parse tests read them (never committed here).
if [ ! -f "$peers/onvif-0.8.1/package/package.json" ]; then
  mkdir -p "$peers/onvif-0.8.1"
  (cd "$peers/onvif-0.8.1" && npm pack --silent onvif@0.8.1 >/dev/null && tar xzf onvif-0.8.1.tgz && rm onvif-0.8.1.tgz)
fi
# npm onvif 0.8.3 drives the simulator's ONVIF cameras as an independent client.
if [ ! -f "$peers/onvif-0.8.3/node_modules/onvif/package.json" ]; then
  mkdir -p "$peers/onvif-0.8.3"
  npm install --silent --no-audit --no-fund --prefix "$peers/onvif-0.8.3" onvif@0.8.3 >/dev/null
fi
