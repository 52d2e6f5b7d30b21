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

# One clang-format per batch of files, batches side by side: starting it once
# per file cost minutes on a small machine. Each violation is reported as
# "file:line:col: error: ...", which names the file.
existing=()
for f in "${files[@]}"; do
  # A file deleted in the work tree but still tracked is not ours to judge.
  [ -f "$f" ] && existing+=("$f")
done
unformatted=()
if ((${#existing[@]})); then
  while IFS= read -r f; do unformatted+=("$f"); done < <(
    printf '%s\0' "${existing[@]}" |
      xargs -0 -n 64 -P "$PET_JOBS" clang-format --dry-run -Werror 2>&1 >/dev/null |
      sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
fi

if ((${#unformatted[@]})); then
  echo "Format check failed: these files differ from what clang-format makes of them (clang-format -i mends them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "Format check passed (${#files[@]} files)"
