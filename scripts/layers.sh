#!/usr/bin/env bash
# Checks that every module of the core library includes only the modules docs/architecture.md
# lets it (the table between its "layers" markers): each #include of "halvercott/M/..." or
# "M/..." in halvercott_core/src/X/ or halvercott_core/include/halvercott/X/ must name X itself,
# base (a top-level "halvercott/*.hpp"), or a module X may include. And that every program's
# file under halvercott_core/tools/P/ includes only the library's public headers, its own
# folder's files and what the table between the "programs" markers lets P include (a folder, or
# one file of it). Prints each include against the tables and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed
while IFS='|' read -r _ module _ may _; do
  module=$(echo "$module" | tr -d ' ')
  [[ -z "$module" || "$module" == module || "$module" == ---* ]] && continue
  allowed[$module]=" $(echo "$may" | tr -d ' ' | tr ',' ' ') "
done < <(sed -n '/<!-- layers:/,/<!-- end of layers -->/p' docs/architecture.md | grep '^|')

modules=" ${!allowed[*]} "
failed=0
check() {  # FILE MODULE
  local file=$1 module=$2 target
  while read -r target; do
    [[ "$target" == "$module" || "$modules" != *" $target "* ]] && continue
    if [[ "${allowed[$module]}" != *" $target "* ]]; then
      echo "layers: $file includes $target, which $module may not include"
      failed=1
    fi
  done < <(sed -n 's|^#include "\(halvercott/\)\{0,1\}\([a-z_]*\)/.*|\2|p' "$file")
}
for dir in halvercott_core/src/*/ halvercott_core/include/halvercott/*/; do
  module=$(basename "$dir")
  if [[ "$modules" != *" $module "* ]]; then
    echo "layers: $dir is no module of docs/architecture.md"
    failed=1
    continue
  fi
  for file in "$dir"*; do check "$file" "$module"; done
done
# The base headers include nothing of the modules.
for file in halvercott_core/include/halvercott/*.hpp; do check "$file" base; done

# The programs above the library.
declare -A program_may
while IFS='|' read -r _ program _ may _; do
  program=$(echo "$program" | tr -d ' ')
  [[ -z "$program" || "$program" == program || "$program" == ---* ]] && continue
  program_may[$program]=" $(echo "$may" | tr -d ' ' | tr ',' ' ') "
done < <(sed -n '/<!-- programs:/,/<!-- end of programs -->/p' docs/architecture.md | grep '^|')
check_program() {  # FILE PROGRAM
  local file=$1 program=$2 target folder
  while read -r target; do
    folder=${target%%/*}
    if [[ "$target" == *..* ]]; then
      echo "layers: $file includes $target, a path out of its place"
      failed=1
    elif [[ "$folder" == halvercott ]]; then
      if [[ ! -f "halvercott_core/include/$target" ]]; then
        echo "layers: $file includes $target, which is no public header of the library"
        failed=1
      fi
    elif [[ "$folder" == "$target" ]]; then
      echo "layers: $file includes $target without its folder under tools/"
      failed=1
    elif [[ "$folder" != "$program" && "${program_may[$program]}" != *" $folder "* &&
            "${program_may[$program]}" != *" $target "* ]]; then
      echo "layers: $file includes $target, which $program may not include"
      failed=1
    fi
  done < <(sed -n 's|^#include "\([^"]*\)".*|\1|p' "$file")
}
for dir in halvercott_core/tools/*/; do
  program=$(basename "$dir")
  if [[ -z "${program_may[$program]+set}" ]]; then
    echo "layers: $dir is no program of docs/architecture.md"
    failed=1
    continue
  fi
  while read -r file; do check_program "$file" "$program"; done \
    < <(find "$dir" -name '*.cpp' -o -name '*.hpp')
done
if ((failed)); then exit 1; fi
echo "layers: every include stands with the tables of docs/architecture.md"
