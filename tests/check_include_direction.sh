#!/usr/bin/env bash
# Fails when a source folder includes one of its own level or above, or
# includes by a relative path, or when a folder has no level. From the top:
# the three commands and the command line; reconcile; the definition file;
# the catalog, dBASE, summary and display side by side; model; the folder
# search and the output commit side by side; the file layer and the dates
# side by side; base.
# main.cpp stands above them all.
set -u
src=${1:?usage: check_include_direction.sh SRC_DIR}

declare -A level=([convert]=7 [writeback]=7 [init]=7 [cli]=7 [reconcile]=6 [definition]=5
  [catalog]=4 [dbase]=4 [summary]=4 [display]=4 [model]=3 [search]=2 [commit]=2
  [files]=1 [dates]=1 [base]=0)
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
