#!/usr/bin/env bash
# Fails when a C++ file changed since the last reformat commit (the newest one
# .git-blame-ignore-revs lists) is not as clang-format writes it. Before the
# tree has been reformatted once, there is nothing to hold files to.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t revs < <(grep -Eo '^[0-9a-f]{40}' .git-blame-ignore-revs || true)
if [ ${#revs[@]} -eq 0 ]; then
  echo "check-format: .git-blame-ignore-revs lists no reformat commit yet, nothing to check"
  exit 0
fi
base="$(git rev-list --no-walk=sorted "${revs[@]}" | sed -n 1p)"
mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no C++ file changed since ${base:0:12}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-format: run clang-format -i on the files above" >&2
  exit 1
fi
echo "check-format: ${#files[@]} C++ files changed since ${base:0:12}, all formatted"
