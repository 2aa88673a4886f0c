#!/usr/bin/env bash
# Fails when a source folder includes one above it, or when database and
# display include each other. From the top: run, reconcile, then database
# and display side by side, model, disk; main.cpp stands above them all.
set -u
src=${1:?usage: check_include_direction.sh SRC_DIR}

declare -A level=([run]=4 [reconcile]=3 [database]=2 [display]=2 [model]=1 [disk]=0)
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
