#!/usr/bin/env bash
# Builds with ThreadSanitizer into build-tsan/ and runs the tests of the
# device libraries, the simulator and the end-to-end tests under it, in a
# network namespace of their own (root) like the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-tsan -G Ninja -DQM_WERROR=ON -DQM_SANITIZE=thread "${launcher[@]}" >/dev/null
cmake --build build-tsan -j"$(nproc)"
pattern=${1:-'DevLink|Video|Disk|Upgrade|Digital|Session|Devsim|Discovery|Lab|NotifyDispatcher|LanProbe|CallbackReentry'}
# Tests start devsim through QProcess, which forks from a threaded process.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 ${TSAN_OPTIONS:-}"
export QUELLMARK_CONFINE=lo QT_QPA_PLATFORM=offscreen
exec unshare -n bash -c 'ip link set lo up && cd build-tsan && ctest -j2 --timeout 900 --output-on-failure -R "$0"' "$pattern"
