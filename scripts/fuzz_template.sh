#!/usr/bin/env bash
# Builds the template loader's fuzz target with clang into the given folder
# (configured with -DQM_FUZZ=ON) and runs it briefly. Exits 77, which ctest
# counts as skipped, when clang or libFuzzer is not installed.
set -euo pipefail
build=${1:?usage: fuzz_template.sh <build folder>}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzzing skipped"
  exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "libFuzzer not installed: fuzzing skipped"
  exit 77
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON \
  -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option "${launcher[@]}" >/dev/null
cmake --build "$build" --target fuzz_load_template -j2
cd "$build"
ctest -R '^fuzz_load_template$' --output-on-failure
