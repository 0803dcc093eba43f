#!/usr/bin/env bash
# Fails, listing them, when tracked C and C++ files differ from what
# clang-format makes of them (style: .clang-format at the top).
set -euo pipefail
cd "$(dirname "$0")/.."
if report=$(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run --Werror 2>&1); then
  echo "check_format.sh: every tracked C/C++ file is clang-formatted"
  exit 0
fi
files=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
echo "check_format.sh: not clang-formatted (clang-format -i FILE fixes one):" >&2
if [ -n "$files" ]; then sed 's/^/  /' <<<"$files" >&2; else echo "$report" >&2; fi
exit 1
