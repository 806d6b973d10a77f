#!/usr/bin/env bash
# Splits a 4 GiB file into FAT32-sized parts and merges them back, with our code (bench_split_merge) and with
# coreutils `split -b` and `cat`, on the same file in the same run; prints our time over theirs. Not a test.
#
#   bench/split_merge.sh [build-folder]        SIZE_MIB=... for another file size
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size_mib=${SIZE_MIB:-4096}
split_bytes=4293918720  # the default split size: 4 GiB less 1 MiB

cmake --build "$build" --target bench_split_merge >/dev/null
bench=$build/bench/bench_split_merge

df -h "$root"
work=$(mktemp -d "$root/.bench-split-merge.XXXXXX")  # on the disk of the checkout, not a memory file system
trap 'rm -rf "$work"' EXIT

file=$work/game.nsp
echo "writing a ${size_mib} MiB file of random bytes"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$file"
sync

now() { date +%s.%N; }
# Prints the wall-clock seconds of a command and of the sync that puts its writes on the disk, so that no
# step leaves write-back behind for the next one to pay.
timed() {
  sync
  local start end
  start=$(now)
  "$@"
  sync
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
# The faster of two runs.
best() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", (a < b ? a : b) }'; }

ours_split_run() { rm -f "$file".??; "$bench" split "$file" "$split_bytes"; }
theirs_split_run() { rm -f "$work"/c.nsp.??; split -b "$split_bytes" -d -a 2 "$file" "$work/c.nsp."; }
ours_merge_run() { rm -f "$work/ours.nsp"; "$bench" merge "$file" "$work/ours.nsp"; }
theirs_merge_run() { rm -f "$work/theirs.nsp"; cat "$work"/c.nsp.?? >"$work/theirs.nsp"; }

# Each step twice, in the order ours, theirs, theirs, ours, so that neither side always runs on a warmer cache.
a=$(timed ours_split_run); b=$(timed theirs_split_run); c=$(timed theirs_split_run); d=$(timed ours_split_run)
ours_split=$(best "$a" "$d"); theirs_split=$(best "$b" "$c")
cmp -s "$file.00" "$work/c.nsp.00" || { echo "parts differ" >&2; exit 1; }

a=$(timed ours_merge_run); b=$(timed theirs_merge_run); c=$(timed theirs_merge_run); d=$(timed ours_merge_run)
ours_merge=$(best "$a" "$d"); theirs_merge=$(best "$b" "$c")
cmp -s "$file" "$work/ours.nsp" || { echo "our merge differs from the source" >&2; exit 1; }
cmp -s "$file" "$work/theirs.nsp" || { echo "cat's merge differs from the source" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a + b }'; }
printf '%-6s %10s %10s %8s\n' step ours coreutils ratio
printf '%-6s %9.2fs %9.2fs %8s\n' split "$ours_split" "$theirs_split" "$(ratio "$ours_split" "$theirs_split")"
printf '%-6s %9.2fs %9.2fs %8s\n' merge "$ours_merge" "$theirs_merge" "$(ratio "$ours_merge" "$theirs_merge")"
total_ours=$(sum "$ours_split" "$ours_merge")
total_theirs=$(sum "$theirs_split" "$theirs_merge")
printf '%-6s %9.2fs %9.2fs %8s\n' total "$total_ours" "$total_theirs" "$(ratio "$total_ours" "$total_theirs")"
echo "best of two runs each, write-back included; ratio = our time / coreutils time (below 1: we are faster)"
