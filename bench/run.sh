#!/usr/bin/env bash
# Measures zarvo-convert beside the commands it is compared with:
#   - a 2.00.04 file whose first area line is 1 GiB long, against `wc -l` (time, memory);
#   - a 1.02 file of 1 GiB of area groups, against `wc -l` (time, memory), and the same
#     with Unix line ends;
#   - a typical 2.00.04 file of 256 areas, a 1.02 file of 256 groups and the 2.00.04 file
#     with Unix line ends, against `cat` and `sed -i` (instructions), and the program's
#     own peak memory.
# A second hard link to the board's file is held during every timed run, so that neither
# command is timed for the file system freeing the old file.
# Usage: bench/run.sh [build directory | program], e.g. bench/run.sh /usr/bin/zarvo-convert
# for the installed package. Files go to $BENCH_DIR, by default a folder in /dev/shm
# (memory, so every file is in the page cache), else in /tmp. BENCH_CASES picks the
# cases (default "long-line groups typical"). Not run by CI.
set -euo pipefail

build=${1:-build}
if [[ -f $build ]]; then binary=$(realpath "$build"); else binary=$(realpath "$build/zarvo-convert"); fi
cases=${BENCH_CASES:-long-line groups typical}
base=${BENCH_DIR:-$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)}
work=$(mktemp -d "$base/zarvo-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
gib=$((1 << 30))
runs=5

# One line per area, as the saver writes it.
area_lines() {
  for ((n = 1; n < 256; n++)); do printf '%d,%d,Area number %d,D:\\MSG\\AREA%03d\\\r\n' "$n" $((n % 8)) "$n" "$n"; done
}

make_long_line() {
  printf '2.00.04\r\nSysop\r\nBoard\r\n2:201/318\r\n2:201/319\r\n0\r\n0,3,FidoNet Matrix,'
  head -c "$gib" /dev/zero | tr '\0' 'p'
  printf '\r\n'
  area_lines
}

make_groups() {
  local block="$work/block" size=0
  for ((n = 0; n < 256; n++)); do printf '%d\r\n%d\r\nArea number %d\r\nD:\\MSG\\AREA%03d\\\r\n' "$n" $((n % 8)) "$n" "$n"; done >"$block"
  printf '1.02\r\nSysop\r\nBoard\r\n2\r\n201/318\r\n0\r\n'
  local chunk="$work/chunk"
  for ((i = 0; i < 1024; i++)); do cat "$block"; done >"$chunk"  # about 11 MB
  local chunk_size
  chunk_size=$(stat -c %s "$chunk")
  while ((size < gib)); do cat "$chunk"; size=$((size + chunk_size)); done
  rm -f "$block" "$chunk"
}

make_typical_102() {
  printf '1.02\r\nSysop\r\nBoard\r\n2\r\n201/318\r\n1200\r\n'
  for ((n = 0; n < 256; n++)); do printf '%d\r\n%d\r\nArea number %d\r\nD:\\MSG\\AREA%03d\\\r\n' "$n" $((n % 8)) "$n" "$n"; done
}

make_typical() {
  printf '2.00.04\r\nSysop\r\nBoard\r\n2:201/318\r\n2:201/319\r\n1200\r\n0,3,FidoNet Matrix,C:\\NET\\\r\n'
  area_lines
}

# Prints "seconds kilobytes" of the fastest of $runs runs of a command; `prepare` runs
# before each, untimed.
measure() {
  local prepare=$1
  shift
  local best_time="" best_rss="" out="$work/time"
  for ((r = 0; r < runs; r++)); do
    eval "$prepare"
    /usr/bin/time -f '%e %M' -o "$out" "$@" >/dev/null
    read -r t m <"$out"
    if [[ -z $best_time ]] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
      best_time=$t
      best_rss=$m
    fi
  done
  echo "$best_time $best_rss"
}

# Counted in one environment for every command, PATH and the locale alone: cat's own
# cost is mostly its locale, and the C library's start-up scans every variable.
instructions() {
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $4 }'
}

row() {  # what, measure, ours, reference, target
  awk -v w="$1" -v m="$2" -v o="$3" -v r="$4" -v t="$5" \
    'BEGIN { printf "%-26s %-12s %14s %14s %8.2f   %s\n", w, m, o, r, (r > 0 ? o / r : 0), t }'
}

header() {
  printf '%-26s %-12s %14s %14s %8s   %s\n' case measure zarvo-convert reference ratio target
}

convert_in() {  # the board folder with a fresh copy of the file, in the page cache, held
  echo "rm -f '$work/held' && cp '$1' '$work/board/Zarvo.Cfg' && ln '$work/board/Zarvo.Cfg' '$work/held' && sync && cat '$work/board/Zarvo.Cfg' >/dev/null"
}

mkdir -p "$work/board"
echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "files in: $base ($(df -T "$base" | awk 'NR == 2 { print $2 }'))"
echo

wanted() { [[ " $cases " == *" $1 "* ]]; }

echo "generating the files..."
if wanted long-line; then
  make_long_line >"$work/long-line.cfg"
  echo "  1 GiB first area line: $(stat -c %s "$work/long-line.cfg") bytes"
fi
if wanted groups; then
  make_groups >"$work/groups.cfg"
  echo "  1 GiB of 1.02 groups:  $(stat -c %s "$work/groups.cfg") bytes, $(wc -l <"$work/groups.cfg") lines"
  tr -d '\r' <"$work/groups.cfg" >"$work/groups-unix.cfg"  # the same with Unix line ends
fi
make_typical >"$work/typical.cfg"
make_typical_102 >"$work/typical-102.cfg"
tr -d '\r' <"$work/typical.cfg" >"$work/typical-unix.cfg"
echo "  typical 256 areas:     $(stat -c %s "$work/typical.cfg") bytes"
echo "  typical 256 groups:    $(stat -c %s "$work/typical-102.cfg") bytes"
echo

header
read -r _ own_rss < <(measure "$(convert_in "$work/typical.cfg")" "$binary" "$work/board")
row typical "peak RSS KB" "$own_rss" "$own_rss" "the program's own peak"
for file in long-line groups groups-unix; do
  wanted "${file%-unix}" || continue
  target=$([ "$file" = long-line ] && echo "1.2" || echo "10")
  read -r wc_time wc_rss < <(measure "$(convert_in "$work/$file.cfg")" wc -l "$work/board/Zarvo.Cfg")
  read -r zc_time zc_rss < <(measure "$(convert_in "$work/$file.cfg")" "$binary" "$work/board")
  row "$file" "wall s" "$zc_time" "$wc_time" "at most $target x wc -l"
  row "$file" "peak RSS KB" "$zc_rss" "$own_rss" "at most $((own_rss + 256)) KB"
  rm -f "$work/$file.cfg"  # one gigabyte less in memory for the next case
done
rm -f "$work/held"

wanted typical || exit 0
for file in typical typical-102 typical-unix; do
  eval "$(convert_in "$work/$file.cfg")"
  rm -f "$work/held"
  zc_ir=$(cd "$work/board" && instructions "$binary")
  cat_ir=$(instructions cat "$work/$file.cfg")
  cp "$work/$file.cfg" "$work/sed.cfg"
  sed_ir=$(instructions sed -i '1s/.*/2.00\r/' "$work/sed.cfg")
  row "$file" "instructions" "$zc_ir" "$cat_ir" "at most 1.5 x cat"
  row "$file" "instructions" "$zc_ir" "$sed_ir" "at most 0.5 x sed -i"
done
