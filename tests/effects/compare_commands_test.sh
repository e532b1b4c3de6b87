#!/usr/bin/env bash
# The compare commands of docs/effects.md, run as they stand there: each
# indented block after a line
#   <!-- effect-check: NAME -->
# runs, in the order of the page, from the top folder of a copy of the
# checkout's tracked files (a git repository of its own), with the built
# programs first on PATH. Each block but the first (which makes the tables)
# must print "same", and afterwards git must see nothing in the copy but the
# ignored build/ folder: the effects write only there. A block whose tools
# are missing is skipped, saying so.
#   compare_commands_test.sh <source dir> <programs dir>
set -euo pipefail
source_dir=$1
programs=$2
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $source_dir is not a git checkout"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$programs:$PATH"
checkout=$scratch/checkout
mkdir -p "$checkout" "$scratch/home"
(cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$checkout")
git -C "$checkout" init -q
git -C "$checkout" add -A
git -C "$checkout" -c user.name=test -c user.email=test@example.invalid commit -qm checkout

# NAME and the block's commands, one block after another, separated by a
# line holding a form feed.
blocks() {
  awk '
    /<!-- effect-check: .* -->/ {
      if (inside) printf "\f\n"
      line = $0
      sub(/.*<!-- effect-check: /, "", line); sub(/ -->.*/, "", line)
      print line; inside = 1; indent = -1; next
    }
    inside && /^[[:space:]]*$/ { if (indent >= 0) { printf "\f\n"; inside = 0 } ; next }
    inside {
      if (indent < 0) { match($0, /^ */); indent = RLENGTH }
      print substr($0, indent + 1); next
    }
    END { if (inside) printf "\f\n" }
  ' "$source_dir/docs/effects.md"
}

needs() {
  case $1 in
    c) echo cc ;;
    dos) echo nasm dosbox ;;
    m68k) echo m68k-linux-gnu-as m68k-linux-gnu-ld qemu-m68k ;;
  esac
}

ran=0
while IFS= read -r name; do
  commands=""
  while IFS= read -r line && [ "$line" != $'\f' ]; do commands+="$line"$'\n'; done
  missing=""
  for tool in $(needs "$name"); do command -v "$tool" >/dev/null || missing+=" $tool"; done
  if [ -n "$missing" ]; then
    echo "block $name: skipped, needs$missing"
    continue
  fi
  echo "block $name"
  output=$(cd "$checkout" && HOME=$scratch/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    SOURCE_DATE_EPOCH=1 timeout 120 bash -euo pipefail -c "$commands" 2>&1) ||
    { echo "FAILED: block $name:"; echo "$commands"; echo "$output"; exit 1; }
  if [ "$name" != tables ] && [ "$(printf '%s\n' "$output" | tail -n 1)" != same ]; then
    echo "FAILED: block $name did not end with 'same':"; echo "$output"; exit 1
  fi
  ran=$((ran + 1))
done < <(blocks)
[ "$ran" -ge 2 ] || { echo "FAILED: only $ran blocks ran from docs/effects.md"; exit 1; }

left=$(git -C "$checkout" status --porcelain --ignored)
if [ "$left" != "!! build/" ]; then
  echo "FAILED: the commands left more than build/ in the checkout:"
  echo "$left"
  exit 1
fi
echo "$ran blocks passed, the checkout clean but for build/"
