#!/usr/bin/env bash
# Runs a command in a network namespace of its own in which only loopback is
# up, so nothing it sends can reach a real network, whatever its settings.
#   As root: a new network namespace. The network lab (scripts/lab) still
#   works inside it: its namespaces are made under /run/netns as usual.
#   Otherwise: a new user namespace (the caller mapped to root) with a
#   network namespace; the lab is not available there and its tests skip.
# QM_ISOLATED=1 tells the command (and the isolation test) that it runs
# isolated; the test still checks that for itself before it sends.
#
# usage: isolated.sh COMMAND [ARG...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: isolated.sh COMMAND [ARG...]" >&2; exit 2; }
flags=(--net)
[ "$(id -u)" -eq 0 ] || flags+=(--map-root-user)
# shellcheck disable=SC2016 # expanded by the inner shell
exec unshare "${flags[@]}" -- bash -c 'ip link set lo up && QM_ISOLATED=1 exec "$@"' isolated "$@"
