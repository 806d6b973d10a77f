#!/usr/bin/env bash
# Splits a 4 GiB file into FAT32-sized parts and merges them back, with our code (bench_split_merge) and with
# coreutils `split -b` and `cat`, on the same file in the same run; prints our time over theirs. Not a test.
# On a disk whichever of two back-to-back runs goes second pays for the first one's write-back, so the order
# alternates across rounds (ours first in odd rounds, coreutils first in even ones) and each side's median counts.
#
#   bench/split_merge.sh [build-folder]        SIZE_MIB=... for another file size, ROUNDS=... (default 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size_mib=${SIZE_MIB:-4096}
rounds=${ROUNDS:-3}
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
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours_split_run() { rm -f "$file".??; "$bench" split "$file" "$split_bytes"; }
theirs_split_run() { rm -f "$work"/c.nsp.??; split -b "$split_bytes" -d -a 2 "$file" "$work/c.nsp."; }
ours_merge_run() { rm -f "$work/ours.nsp"; "$bench" merge "$file" "$work/ours.nsp"; }
theirs_merge_run() { rm -f "$work/theirs.nsp"; cat "$work"/c.nsp.?? >"$work/theirs.nsp"; }

# Runs step $1 (split or merge) in every round, in alternating order; times to $work/<step>.ours and .theirs.
rounds_of() {
  local step=$1 round
  : >"$work/$step.ours"
  : >"$work/$step.theirs"
  for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then
      timed "ours_${step}_run" >>"$work/$step.ours"
      timed "theirs_${step}_run" >>"$work/$step.theirs"
    else
      timed "theirs_${step}_run" >>"$work/$step.theirs"
      timed "ours_${step}_run" >>"$work/$step.ours"
    fi
  done
}

rounds_of split
ours_split=$(median <"$work/split.ours"); theirs_split=$(median <"$work/split.theirs")
cmp -s "$file.00" "$work/c.nsp.00" || { echo "parts differ" >&2; exit 1; }

rounds_of merge
ours_merge=$(median <"$work/merge.ours"); theirs_merge=$(median <"$work/merge.theirs")
cmp -s "$file" "$work/ours.nsp" || { echo "our merge differs from the source" >&2; exit 1; }
cmp -s "$file" "$work/theirs.nsp" || { echo "cat's merge differs from the source" >&2; exit 1; }
echo "split times, ours: $(tr '\n' ' ' <"$work/split.ours")coreutils: $(tr '\n' ' ' <"$work/split.theirs")"
echo "merge times, ours: $(tr '\n' ' ' <"$work/merge.ours")coreutils: $(tr '\n' ' ' <"$work/merge.theirs")"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a + b }'; }
printf '%-6s %10s %10s %8s\n' step ours coreutils ratio
printf '%-6s %9.2fs %9.2fs %8s\n' split "$ours_split" "$theirs_split" "$(ratio "$ours_split" "$theirs_split")"
printf '%-6s %9.2fs %9.2fs %8s\n' merge "$ours_merge" "$theirs_merge" "$(ratio "$ours_merge" "$theirs_merge")"
total_ours=$(sum "$ours_split" "$ours_merge")
total_theirs=$(sum "$theirs_split" "$theirs_merge")
printf '%-6s %9.2fs %9.2fs %8s\n' total "$total_ours" "$total_theirs" "$(ratio "$total_ours" "$total_theirs")"
echo "median of $rounds rounds each, order alternating, write-back included; ratio = our time / coreutils time (below 1: we are faster)"
