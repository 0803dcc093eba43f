#!/usr/bin/env bash
# Builds and runs every libFuzzer target (tests/fuzz) against its seed corpus
# (tests/fuzz/corpus/<target>/, where there is one).
#   scripts/fuzz.sh short [SECONDS]   a few seconds per target (the test suite's run)
#   scripts/fuzz.sh long [SECONDS]    ten minutes per target unless told otherwise
# Builds them with clang in build-fuzz/. Exits 77 (skipped) when clang or
# libFuzzer is not there. Findings are left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-short}
case $mode in
  short) seconds=${2:-3} ;;
  long) seconds=${2:-600} ;;
  *) echo "usage: $0 short|long [SECONDS]" >&2; exit 2 ;;
esac

skip() { echo "fuzz: $*; skipped" >&2; exit 77; }
command -v clang++ >/dev/null || skip "clang++ is missing"
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/t.cpp"
clang++ -fsanitize=fuzzer "$probe/t.cpp" -o "$probe/t" 2>/dev/null || skip "libFuzzer is missing"

build=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target fuzzers
mapfile -t targets <"$build/fuzzers.txt"

# A leak is a finding here, whatever the calling suite asked of its own tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-} detect_leaks=1"
mkdir -p "$build/findings"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/corpus/$target" ] && seeds=("tests/fuzz/corpus/$target")
  echo "fuzz: $target for ${seconds}s" >&2
  # New inputs go to the build's corpus; the committed seeds stay as they are.
  if ! "$build/bin/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/findings/$target-" "$corpus" "${seeds[@]}" 2>"$build/$target.log"; then
    echo "fuzz: $target found a problem:" >&2
    tail -40 "$build/$target.log" >&2
    status=1
  else
    grep -E 'stat::number_of_executed_units|cov:' "$build/$target.log" | tail -2 >&2 || true
  fi
done
exit $status
