#!/usr/bin/env bash
# Fails when a source folder includes one of its own level or above, or
# includes by a relative path, or when a folder has no level. From the top:
# the three commands and the command line; reconcile; the definition file;
# the catalog, dBASE, summary and display side by side; model; disk; base.
# main.cpp stands above them all.
set -u
src=${1:?usage: check_include_direction.sh SRC_DIR}

declare -A level=([convert]=6 [writeback]=6 [init]=6 [cli]=6 [reconcile]=5 [definition]=4
  [catalog]=3 [dbase]=3 [summary]=3 [display]=3 [model]=2 [disk]=1 [base]=0)
status=0

for folder in "$src"/*/; do
  name=$(basename "$folder")
  if [[ -z ${level[$name]+set} ]]; then
    echo "src/$name has no place in the include order"
    status=1
  fi
done

for from in "${!level[@]}"; do
  [[ -d $src/$from ]] || continue
  for to in "${!level[@]}"; do
    if [[ $from != "$to" ]] && ((level[$to] >= level[$from])); then
      if grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$to/" "$src/$from"; then
        echo "  ^ src/$from includes $to/, which is not below it"
        status=1
      fi
    fi
  done
  if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\./' "$src/$from"; then
    echo "  ^ src/$from includes by a relative path"
    status=1
  fi
done

exit $status
