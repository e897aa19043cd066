#!/usr/bin/env bash
# Measures the run of many boards in one call, in one process:
#   - `--check` over 1,000 copies of sample/Zarvo.Cfg, against `cat` of the same 1,000
#     files in one call (wall time, best of 5);
#   - 1,000 conversions in one call, against the bare safe replace of the same files
#     (bench/bare_replace.c: read, write a fresh file, fsync, rename, fsync the folder),
#     on a disk file system: $BENCH_DIR, by default a folder in /var/tmp, never /dev/shm,
#     where fsync costs nothing (wall time, best of 7, and the median of each round's
#     ratio, the two taking turns);
#   - the peak memory of `--check` over 5,000 boards, against one board's and the size
#     of the command line.
# Usage: bench/several.sh [build directory | program]. Not run by CI.
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME with a decimal point

build=${1:-build}
if [[ -f $build ]]; then binary=$(realpath "$build"); else binary=$(realpath "$build/zarvo-convert"); fi
here=$(dirname "$(realpath "$0")")
sample=$here/../sample/Zarvo.Cfg
base=${BENCH_DIR:-/var/tmp}
work=$(mktemp -d "$base/zarvo-several-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=5
cc -O2 -o "$work/bare_replace" "$here/bare_replace.c"

# `count` board folders b0 ... under `top`, each with a copy of the sample.
make_boards() {
  local top=$1 count=$2
  mkdir -p "$top"
  for ((n = 0; n < count; n++)); do mkdir "$top/b$n" && cp "$sample" "$top/b$n/Zarvo.Cfg"; done
}

# The wall time of a command, in seconds, to the microsecond.
wall_time() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}

# The lesser of two times, either of them empty for none yet.
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || (b != "" && b < a)) ? b : a }'; }

# The best of `rounds` wall times of our command and of the reference's, and the least,
# the median and the greatest of the rounds' own ratios, as "ours reference least median
# greatest": the two take turns, each first in every other round, so that neither is
# timed alone for what the machine or the file system does meanwhile (ext4 passes over
# inodes freed in the last minute when it makes a file). `prepare` runs before each.
# Usage: race ROUNDS PREPARE OURS... -- REFERENCE...
race() {
  local rounds=$1 prepare=$2 ours="" reference="" t mine theirs ratios=""
  shift 2
  local -a first=() second=()
  while [[ $1 != -- ]]; do first+=("$1"); shift; done
  shift
  second=("$@")
  for ((r = 0; r < rounds; r++)); do
    for which in $((r % 2)) $((1 - r % 2)); do
      eval "$prepare"
      if ((which == 0)); then
        mine=$(wall_time "${first[@]}")
        ours=$(least "$ours" "$mine")
      else
        theirs=$(wall_time "${second[@]}")
        reference=$(least "$reference" "$theirs")
      fi
    done
    ratios+="$(awk -v a="$mine" -v b="$theirs" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }') "
  done
  local spread
  spread=$(tr ' ' '\n' <<<"$ratios" | grep . | sort -n |
    awk '{ r[NR] = $1 } END { printf "%s %s %s", r[1], r[int((NR + 1) / 2)], r[NR] }')
  echo "$ours $reference $spread"
}

# The least of $runs peak RSS readings of a command, in KB: a reading also counts the
# pages of the program and the C library that happen to be touched, which moves with
# where they are mapped; so the addresses are not randomised where setarch can say so.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed_layout=(setarch "$(uname -m)" -R); fi
peak_kb() {
  local best="" m
  for ((r = 0; r < runs; r++)); do
    "${fixed_layout[@]}" /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
    m=$(tail -n 1 "$work/rss")
    if [[ -z $best ]] || ((m < best)); then best=$m; fi
  done
  echo "$best"
}

row() {  # what, ours, reference, target
  awk -v w="$1" -v o="$2" -v r="$3" -v t="$4" \
    'BEGIN { printf "%-40s %12s %12s %8.2f   %s\n", w, o, r, (r > 0 ? o / r : 0), t }'
}

echo "files in: $base ($(df -T "$base" | awk 'NR == 2 { print $2 }'))"
printf '%-40s %12s %12s %8s   %s\n' case zarvo-convert reference ratio target

make_boards "$work/check" 1000
cd "$work/check"
boards=(b*)
files=("${boards[@]/%//Zarvo.Cfg}")
read -r check cat_time _ < <(race "$runs" : "$binary" --check "${boards[@]}" -- cat "${files[@]}")
row "--check, 1,000 boards (s)" "$check" "$cat_time" "at most 4 x cat"

# Each timed run converts fresh copies, synced first, so that neither is timed for
# writing out the copies.
reset="for b in ${boards[*]}; do cp '$sample' \$b/Zarvo.Cfg; done; sync"
read -r ours bare least median greatest < <(race 7 "$reset" "$binary" "${boards[@]}" -- \
  "$work/bare_replace" "${boards[@]}")
row "1,000 conversions (s)" "$ours" "$bare" "at most 1.15 x the bare replace"
printf '%-40s %12s %12s %8s   %s\n' "  each round's own ratio" "" "" "$median" \
  "median; least $least, greatest $greatest"

cd "$work"
make_boards "$work/many" 5000
cd "$work/many"
many=(b*)
one=$(peak_kb "$binary" --check b0)
all=$(peak_kb "$binary" --check "${many[@]}")
line_kb=$(printf '%s\0' "${many[@]}" | wc -c | awk '{ printf "%d", $1 / 1024 }')
budget=$((one + line_kb + 5000 * 64 / 1024))
row "--check, 5,000 boards: peak RSS (KB)" "$all" "$budget" "at most one board's $one KB + the command line's $line_kb KB + 64 bytes a board"
