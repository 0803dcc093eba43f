#!/usr/bin/env bash
# Builds with ThreadSanitizer into build-tsan/ and runs the tests of the
# device libraries, the simulator and the end-to-end tests under it, in a
# network namespace of their own (scripts/isolated.sh) like the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-tsan -DQM_SANITIZE=thread
pattern=${1:-'DevLink|Video|Disk|Upgrade|Digital|Session|Devsim|Discovery|Lab|NotifyDispatcher|LanProbe|CallbackReentry'}
# Tests start devsim through QProcess, which forks from a threaded process.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 ${TSAN_OPTIONS:-}"
export QUELLMARK_CONFINE=lo QT_QPA_PLATFORM=offscreen
cd build-tsan
exec bash ../scripts/isolated.sh ctest -j2 --timeout 900 --output-on-failure -R "$pattern"
