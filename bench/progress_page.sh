#!/usr/bin/env bash
# The web process's CPU while a 4 GiB split sends its progress to the program's real page, on a private
# Xvfb display: once with every report an event (as before the events were paced), once paced. Prints
# each run and the ratio of the web process's CPU, paced over unpaced. Not a test.
#   bench/progress_page.sh [build-folder]        SIZE_MIB=... for another file size
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size_mib=${SIZE_MIB:-4096}

cmake --build "$build" --target bench_progress_page >/dev/null
bench=$build/bench/bench_progress_page

work=$(mktemp -d "$root/.bench-progress.XXXXXX")  # on the disk of the checkout, not a memory file system
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb || { echo "Xvfb gave no display" >&2; exit 1; }
export GDK_BACKEND=x11
leave_desktop_session

file=$work/game.nsp
echo "writing a ${size_mib} MiB file of random bytes"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$file"
sync

run() {
  local mode=$1 home=$work/home-$1
  mkdir -p "$home/data"
  rm -f "$file".??
  sync
  HOME=$home XDG_DATA_HOME=$home/data "$bench" "$file" "$mode" 2>/dev/null | tee "$work/$mode"
}
run unpaced
run paced

cpu() { sed -E 's/.*web process ([0-9.]+) s CPU.*/\1/' "$work/$1"; }
awk -v p="$(cpu paced)" -v u="$(cpu unpaced)" \
  'BEGIN { printf "web process CPU during the split, paced / unpaced: %.2f\n", (u > 0 ? p / u : 0) }'
