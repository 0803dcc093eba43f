#!/usr/bin/env bash
# Configures and builds (warnings are errors).
#   scripts/build.sh                        the plain build in build/
#   scripts/build.sh FOLDER [CMAKE OPTIONS]  another build, e.g.
#                                           build-asan -DQM_SANITIZE=address
# QM_BUILD_TARGETS (environment): the targets to build, else all.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build}
[ $# -gt 0 ] && shift
# Paths relative to the checkout, so clones in other folders share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# Objects do not depend on the folder they were built in.
export CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$folder" -G Ninja -DQM_WERROR=ON "${launcher[@]}" "$@" >/dev/null
read -ra targets <<<"${QM_BUILD_TARGETS:-all}"
cmake --build "$folder" -j"$(nproc)" --target "${targets[@]}"
