#!/usr/bin/env bash
# Fails when a tracked C++ file under app/, pet/, tests/ or tools/ differs from
# what clang-format makes of it, and names the files.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/settings.sh"
cd "$pet_root"

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    git ls-files -z -- 'app/*.cpp' 'app/*.h' 'pet/*.cpp' 'pet/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h')
else
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find app pet tests tools -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi

unformatted=()
for f in "${files[@]}"; do
  # A file deleted in the work tree but still tracked is not ours to judge.
  [ -f "$f" ] || continue
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done

if ((${#unformatted[@]})); then
  echo "Format check failed: these files differ from what clang-format makes of them (clang-format -i mends them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "Format check passed (${#files[@]} files)"
