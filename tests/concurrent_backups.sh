#!/bin/sh
# Runs by hand, not in CTest: ROUNDS rounds of RUNS runs of `zarvo-convert -b` started
# together on one board that holds a 1.02 file and an older backup, on the file system
# of TMPDIR as it is ("links") and as one without hard links ("no-links": strace refuses
# every linkat with EPERM, so the backup is a copy swapped in). After each round the
# .bak must hold the file that was converted, Zarvo.Cfg the converted one, and the folder
# nothing else; each run must have converted, found the file converted, or ended with 75.
#
#   tests/concurrent_backups.sh BINARY [ROUNDS] [RUNS]
# With TMPDIR in a mount of build/zarvo_no_link_fs (zarvo_no_link_fs BACKING MOUNTPOINT),
# both modes run on a FUSE file system that has no hard links at all.
set -u
binary=$(realpath "$1")
rounds=${2:-200}
runs=${3:-8}
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One round in mode $1: prints one word per run (converted, current, taken, changed,
# or other:STATUS) and "bad" when the folder is not as it must be.
round() {
  board=$scratch/board
  rm -rf "$board" && mkdir "$board" && cd "$board" || exit 2
  cp "$fixtures/board-102.cfg" Zarvo.Cfg
  printf 'OLDER\r\n' > Zarvo.Cfg.bak
  # Each run waits at the gate this shell holds shut, then all go at once.
  exec 9> "$scratch/gate"
  flock -x 9
  i=0
  while [ $i -lt "$runs" ]; do
    (
      exec 9>&-
      flock -s "$scratch/gate" true
      if [ "$1" = no-links ]; then
        strace -f -o /dev/null -e inject=linkat:error=EPERM "$binary" -b
      else
        "$binary" -b
      fi > "$scratch/out.$i" 2> "$scratch/err.$i"
      echo $? > "$scratch/status.$i"
    ) &
    i=$((i + 1))
  done
  exec 9>&-
  wait
  i=0
  while [ $i -lt "$runs" ]; do
    status=$(cat "$scratch/status.$i")
    if [ "$status" = 0 ] && grep -q '^Done' "$scratch/out.$i"; then echo converted
    elif [ "$status" = 0 ] && grep -q 'already ok' "$scratch/out.$i"; then echo current
    elif [ "$status" = 75 ] && grep -q 'another run' "$scratch/err.$i"; then echo taken
    elif [ "$status" = 75 ]; then echo changed
    else echo "other:$status"; cat "$scratch/out.$i" "$scratch/err.$i" >&2
    fi
    i=$((i + 1))
  done
  if ! cmp -s Zarvo.Cfg.bak "$fixtures/board-102.cfg" ||
     ! cmp -s Zarvo.Cfg "$fixtures/board-102.expected" ||
     [ "$(ls -A | tr '\n' ' ')" != "Zarvo.Cfg Zarvo.Cfg.bak " ]; then
    echo bad
    ls -A >&2
  fi
  cd "$scratch" || exit 2
}

for mode in links no-links; do
  r=0
  while [ $r -lt "$rounds" ]; do
    round "$mode"
    r=$((r + 1))
  done > "$scratch/tally.$mode"
  echo "$mode: $rounds rounds of $runs runs:" \
    "$(sort "$scratch/tally.$mode" | uniq -c | tr -s ' ' | tr '\n' ',' | sed 's/,$//')"
  grep -q -e bad -e other "$scratch/tally.$mode" && failed=1
done
exit ${failed:-0}
