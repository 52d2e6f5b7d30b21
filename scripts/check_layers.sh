#!/usr/bin/env bash
# Checks the layers of the code against the README's layout table, the one
# statement of which folder may use which: a row's first column names one
# or more folders, its last column what they may use (bare names are
# folders under pet/). It fails, naming each fault, when
#   - the table has a cycle (no folder may use, through others, itself);
#   - a folder's CMakeLists.txt links one of our libraries the table does
#     not let it use;
#   - a file under app/ or pet/<folder>/ includes a header of another of our
#     folders that its CMakeLists.txt does not link, whether written
#     "pet/x/…", <pet/x/…> or as a path with ../ (resolved from the file);
#   - the top-level CMakeLists.txt adds a folder before one it may use, so
#     the order of add_subdirectory is a topological order of the table.
# The table may allow more than a folder links: one row speaks for several
# feature folders, and a folder may not use yet all it is allowed.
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
folders=(app)
for dir in pet/*/; do
  folders+=("${dir%/}")
done
for folder in "${folders[@]}"; do
  [[ -v uses[$folder] ]] || violations+=("$folder: not in the layout table of $readme")
done
for folder in "${!uses[@]}"; do
  for used in ${uses[$folder]}; do
    [[ -v uses[$used] ]] || violations+=("$readme: $folder/ uses $used/, which has no row")
  done
done

# The table's topological order (Kahn): a folder comes once every folder it
# uses has come. What is left over lies on or above a cycle; walking from a
# leftover folder to a leftover folder it uses must come round, and that
# round is the cycle named.
mapfile -t table_folders < <(printf '%s\n' "${!uses[@]}" | sort)
declare -A placed=()
order=()
while :; do
  progressed=0
  for folder in "${table_folders[@]}"; do
    [[ -v placed[$folder] ]] && continue
    ready=1
    for used in ${uses[$folder]}; do
      if [[ -v uses[$used] && ! -v placed[$used] ]]; then
        ready=0
        break
      fi
    done
    if ((ready)); then
      placed[$folder]=1
      order+=("$folder")
      progressed=1
    fi
  done
  ((progressed)) || break
done
if ((${#order[@]} < ${#uses[@]})); then
  for folder in "${table_folders[@]}"; do
    [[ -v placed[$folder] ]] || break
  done
  declare -A seen=()
  path=()
  while [[ ! -v seen[$folder] ]]; do
    seen[$folder]=${#path[@]}
    path+=("$folder")
    for used in ${uses[$folder]}; do
      if [[ -v uses[$used] && ! -v placed[$used] ]]; then
        folder="$used"
        break
      fi
    done
  done
  cycle="${path[*]:${seen[$folder]}} $folder"
  violations+=("$readme: the layout table has a cycle: ${cycle// / uses }")
fi

# What each folder's CMakeLists.txt links of ours: every pet_<name> word
# outside comments that names a folder pet/<name>/.
declare -A links=()
for folder in "${folders[@]}"; do
  links[$folder]=" "
done
cmake_files=()
for folder in "${folders[@]}"; do
  [ -f "$folder/CMakeLists.txt" ] && cmake_files+=("$folder/CMakeLists.txt")
done
while IFS=$'\t' read -r cmake target; do
  folder="${cmake%/CMakeLists.txt}"
  used="pet/${target#pet_}"
  [ -d "$used" ] && [ "$used" != "$folder" ] || continue
  [[ "${links[$folder]}" == *" $used "* ]] && continue
  links[$folder]+="$used "
  [[ " ${uses[$folder]:-} " == *" $used "* ]] ||
    violations+=("$cmake links $target, which $folder/ may not use")
done < <(awk '
  {
    sub(/#.*/, "")
    while (match($0, /(^|[^a-z_])pet_[a-z_]+/)) {
      word = substr($0, RSTART, RLENGTH)
      sub(/^[^p]/, "", word)
      printf "%s\t%s\n", FILENAME, word
      $0 = substr($0, RSTART + RLENGTH)
    }
  }' "${cmake_files[@]}")

# Every include that reaches another folder of ours, in whichever spelling;
# a fault is named once per pair of folders, at one of its includes.
declare -A first_site=() sites=()
pairs=()
while IFS=$'\t' read -r file line folder used; do
  [[ "${links[$folder]:-}" == *" $used "* ]] && continue
  pair="$folder"$'\t'"$used"
  if [[ ! -v sites[$pair] ]]; then
    pairs+=("$pair")
    first_site[$pair]="$file:$line"
    sites[$pair]=0
  fi
  sites[$pair]=$((sites[$pair] + 1))
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]*"|<pet/[^>]*>)' \
  --include='*.h' --include='*.cpp' app pet | awk '
  {
    split($0, parts, ":")
    file = parts[1]
    line = parts[2]
    match($0, /include[[:space:]]*["<][^">]*[">]/)
    path = substr($0, RSTART, RLENGTH)
    sub(/^include[[:space:]]*["<]/, "", path)
    path = substr(path, 1, length(path) - 1)
    n = split(file, segs, "/")
    folder = segs[1] == "app" ? "app" : segs[1] "/" segs[2]
    if (path ~ /^pet\//) {
      resolved = path
    } else if (path ~ /(^|\/)\.\.\//) {
      # Relative to the including file: drop its name, then walk the path.
      depth = n - 1
      for (i = 1; i <= depth; i++) dir[i] = segs[i]
      m = split(path, steps, "/")
      for (i = 1; i <= m; i++) {
        if (steps[i] == "..") {
          depth--
        } else if (steps[i] != "." && steps[i] != "") {
          dir[++depth] = steps[i]
        }
      }
      resolved = ""
      for (i = 1; i <= depth; i++) resolved = resolved (i > 1 ? "/" : "") dir[i]
      if (depth < 1) resolved = "../" path
    } else {
      next
    }
    split(resolved, r, "/")
    if (r[1] == "pet" && depth_ok(resolved)) used = "pet/" r[2]
    else if (r[1] == "app") used = "app"
    else used = resolved
    if (used != folder) printf "%s\t%s\t%s\t%s\n", file, line, folder, used
  }
  function depth_ok(p) { return p ~ /^pet\/[a-z_]+\// }')

for pair in "${pairs[@]}"; do
  folder="${pair%%$'\t'*}"
  used="${pair#*$'\t'}"
  site="${first_site[$pair]}"
  more=$((sites[$pair] - 1))
  ((more)) && site+=" (and $more more)"
  if [[ "$used" != pet/* && "$used" != app ]]; then
    violations+=("$site includes $used, outside app/ and pet/")
  elif [[ " ${uses[$folder]:-} " != *" $used "* ]]; then
    violations+=("$site includes $used/, which $folder/ may not use")
  else
    violations+=("$site includes $used/, which $folder/CMakeLists.txt does not link")
  fi
done

# add_subdirectory in the top-level CMakeLists.txt: each folder after every
# folder it may use.
declare -A added=()
position=0
while read -r folder; do
  added[$folder]=$((position++))
done < <(awk '
  {
    sub(/#.*/, "")
    if (match($0, /add_subdirectory\((pet\/[a-z_]+|app)\)/)) print substr($0, RSTART + 17, RLENGTH - 18)
  }' CMakeLists.txt)
for folder in "${folders[@]}"; do
  if [[ ! -v added[$folder] ]]; then
    violations+=("CMakeLists.txt never adds $folder")
    continue
  fi
  for used in ${uses[$folder]:-}; do
    if [[ -v added[$used] ]] && ((added[$used] > added[$folder])); then
      violations+=("CMakeLists.txt adds $folder before $used, which it uses")
    fi
  done
done

if ((${#violations[@]})); then
  echo "Layer check failed (the README's layout table says which folder may use which):" >&2
  printf '  %s\n' "${violations[@]}" | sort -u >&2
  exit 1
fi
echo "Layer check passed (${#uses[@]} folders)"
