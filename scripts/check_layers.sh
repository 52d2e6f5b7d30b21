#!/usr/bin/env bash
# Fails when a file under app/ or pet/<folder>/ includes a header of a folder
# of ours that the README's layout table does not list among what that folder
# uses, and names each such include. The table is the one statement of the
# layers: a row's first column names one or more folders, its last column
# what they may use (bare names are folders under pet/).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/settings.sh"
cd "$pet_root"

readme="${PET_LAYERS_README:-README.md}"
declare -A uses=()
while IFS=$'\t' read -r folder allowed; do
  uses[$folder]="$allowed"
done < <(awk -F'|' '
  /^\| `(pet\/[a-z_]+|app)\/`/ {
    allowed = ""
    n = split($(NF - 1), words, /[ ,]+/)
    for (i = 1; i <= n; i++) {
      w = words[i]
      if (w !~ /^[a-z_\/]+$/ || w == "and" || w == "nothing" || w == "of" || w == "ours") continue
      if (w !~ /^pet\//) w = "pet/" w
      allowed = allowed " " w
    }
    rest = $2
    while (match(rest, /`(pet\/[a-z_]+|app)\/`/)) {
      folder = substr(rest, RSTART + 1, RLENGTH - 3)
      printf "%s\t%s \n", folder, allowed
      rest = substr(rest, RSTART + RLENGTH)
    }
  }' "$readme")

if ((${#uses[@]} == 0)); then
  echo "Layer check: no layout table found in $readme" >&2
  exit 1
fi

violations=()
for dir in app pet/*/; do
  folder="${dir%/}"
  if [[ ! -v uses[$folder] ]]; then
    violations+=("$folder: not in the layout table of $readme")
    continue
  fi
  while IFS= read -r hit; do
    file="${hit%%:*}"
    used="$(sed -E 's/.*#include "(pet\/[a-z_]+)\/.*/\1/' <<<"$hit")"
    [ "$used" = "$folder" ] && continue
    [[ "${uses[$folder]}" == *" $used "* ]] && continue
    violations+=("$file includes $used/, which $folder/ may not use")
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "pet/[a-z_]+/' \
    --include='*.h' --include='*.cpp' "$dir" || true)
done

if ((${#violations[@]})); then
  echo "Layer check failed (the README's layout table says which folder may use which):" >&2
  printf '  %s\n' "${violations[@]}" >&2
  exit 1
fi
echo "Layer check passed (${#uses[@]} folders)"
