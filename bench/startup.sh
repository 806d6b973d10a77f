#!/usr/bin/env bash
# Start-up of quorvex-switch on a private Xvfb display, with temporary home and data folders.
#   bench/startup.sh [program] [runs]
# Reports the median time from exec to the page's first `snapshot` call, and the memory (PSS of
# the program and its WebKit processes, from /proc/<pid>/smaps_rollup) once the page has drawn
# after its snapshot answer and again after the idle period (WebKit hands start-up memory back
# within a few seconds); also the CPU those processes use while the window sits idle.
# Environment: WEBKIT_DISABLE_COMPOSITING_MODE=0 measures with accelerated compositing;
# REDUCED_MOTION=1 runs with the desktop's animations turned off (the page then stands still).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/app/shell/quorvex-switch}
runs=${2:-5}
idle_seconds=${IDLE_SECONDS:-3}
[[ -x $program ]] || { echo "no program at $program (build it first: make build)" >&2; exit 1; }

work=$(mktemp -d)
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
# shellcheck disable=SC2034  # read by wait_until
wait_poll=0.02  # finer than the default: the start-up time is measured by it

# The program and every process below it (the WebKit web and network processes).
process_tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid" || true); do process_tree "$child"; done
}

pss_kb() { awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_xvfb || { echo "Xvfb gave no display" >&2; exit 1; }
export GDK_BACKEND=x11
leave_desktop_session

hz=$(getconf CLK_TCK)
: >"$work/times"
: >"$work/pss"
: >"$work/cpu"
: >"$work/pss_idle"
for ((run = 1; run <= runs; run++)); do
  home=$work/home$run
  mkdir -p "$home/data" "$home/config/gtk-3.0" "$home/cache"
  if [[ ${REDUCED_MOTION:-0} == 1 ]]; then
    printf '[Settings]\ngtk-enable-animations=0\n' >"$home/config/gtk-3.0/settings.ini"
  fi
  start=$(date +%s.%N)
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    QUORVEX_TRACE_COMMANDS=1 "$program" 2>"$work/stderr$run" >/dev/null &
  app_pid=$!
  wait_until 30 grep -q '^quorvex-switch: command snapshot ' "$work/stderr$run" || {
    echo "run $run: the page never asked for its snapshot" >&2
    exit 1
  }
  seen=$(awk '/^quorvex-switch: command snapshot / { print $4; exit }' "$work/stderr$run")
  awk -v a="$start" -v b="$seen" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }' >>"$work/times"

  wait_until 30 grep -qE '^quorvex-switch: (answer|error) snapshot ' "$work/stderr$run"
  wait_until 20 screen_drawn || { echo "run $run: nothing drawn" >&2; exit 1; }
  total=0
  detail=
  for pid in $(process_tree "$app_pid"); do
    kb=$(pss_kb "$pid")
    total=$((total + kb))
    detail+="$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null || echo "$pid")") $((kb / 1024)) MB, "
  done
  echo "$total" >>"$work/pss"

  # CPU of the whole tree while the window sits idle with the page drawn.
  before=0
  for pid in $(process_tree "$app_pid"); do before=$((before + $(cpu_ticks "$pid"))); done
  sleep "$idle_seconds"
  after=0
  for pid in $(process_tree "$app_pid"); do after=$((after + $(cpu_ticks "$pid"))); done
  idle_total=0
  for pid in $(process_tree "$app_pid"); do idle_total=$((idle_total + $(pss_kb "$pid"))); done
  echo "$idle_total" >>"$work/pss_idle"
  awk -v t=$((after - before)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.1f\n", t / hz / s * 100 }' \
    >>"$work/cpu"

  snapshot_answer=$(grep -oE '^quorvex-switch: (answer|error) snapshot' "$work/stderr$run" | head -n 1 | awk '{ print $2 }')
  echo "run $run: snapshot call at $(tail -n 1 "$work/times") ms (snapshot $snapshot_answer), PSS $((total / 1024)) MB (${detail%, }), PSS after idle $((idle_total / 1024)) MB, idle CPU $(tail -n 1 "$work/cpu") %"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
done

if [[ ${WEBKIT_DISABLE_COMPOSITING_MODE:-1} == 0 ]]; then
  echo "accelerated compositing: on"
else
  echo "accelerated compositing: off (the program's default)"
fi
echo "median time from exec to the first snapshot call: $(median <"$work/times") ms (aim: under 1000 ms)"
echo "median PSS once drawn: $(($(median <"$work/pss" | cut -d. -f1) / 1024)) MB (aim: under 200 MB)"
echo "median PSS after ${idle_seconds} s idle: $(($(median <"$work/pss_idle" | cut -d. -f1) / 1024)) MB"
echo "median idle CPU: $(median <"$work/cpu") % of one core"
