#!/usr/bin/env bash
# The walk-through of a first effect in the README, and the commands of the
# pages in docs/, run step by step as they stand there: each step is the
# indented block after a line
#   <!-- walkthrough: NAME | FILES -->
# run in one scratch folder with the built programs first on PATH, and must
# end with status 0 and leave FILES behind. (The effects' frame checks have
# a test of their own, effects.CompareCommandsLeaveTheCheckoutClean.)
#   walkthrough_test.sh <source dir> <programs dir>
set -euo pipefail
source_dir=$1
programs=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$programs:$PATH"

# NAME, FILES and the step's commands, one step after another, separated by
# a line holding a form feed.
steps() {
  awk '
    /<!-- walkthrough: .* -->/ {
      if (inside) printf "\f\n"
      line = $0
      sub(/.*<!-- walkthrough: /, "", line); sub(/ -->.*/, "", line)
      print line; inside = 1; indent = -1; next
    }
    inside && /^[[:space:]]*$/ { if (indent >= 0) { printf "\f\n"; inside = 0 } ; next }
    inside {
      if (indent < 0) { match($0, /^ */); indent = RLENGTH }
      print substr($0, indent + 1); next
    }
    END { if (inside) printf "\f\n" }
  ' "$source_dir/README.md" "$source_dir"/docs/*.md
}

folder=$scratch/first
mkdir "$folder"

ran=0
while IFS= read -r header; do
  name=${header%% |*}
  files=${header#*| }
  commands=""
  while IFS= read -r line && [ "$line" != $'\f' ]; do commands+="$line"$'\n'; done
  echo "step $name"
  (cd "$folder" && HOME=$scratch timeout 120 bash -euo pipefail -c "$commands") ||
    { echo "FAILED: step $name:"; echo "$commands"; exit 1; }
  for f in $files; do
    [ -e "$folder/$f" ] || { echo "FAILED: step $name left no $f"; exit 1; }
  done
  ran=$((ran + 1))
done < <(steps)
[ "$ran" -ge 6 ] || { echo "FAILED: only $ran steps found in README.md and docs/"; exit 1; }
echo "$ran steps passed"
