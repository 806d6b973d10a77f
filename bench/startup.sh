#!/usr/bin/env bash
# Start-up of quorvex-switch on a private Xvfb display, with temporary home and data folders.
#   bench/startup.sh [program] [runs]
# Reports the median time from exec to the page's first `snapshot` call, and the memory (PSS of
# the program and its WebKit processes, from /proc/<pid>/smaps_rollup) once the page has drawn
# after its snapshot answer and again after the idle period (WebKit hands start-up memory back
# within a few seconds); also the CPU each of those processes uses while the window sits idle:
# drawn with the input focus, then without it, then hidden.
# Environment: IDLE_SECONDS (5) per idle measurement; WEBKIT_DISABLE_COMPOSITING_MODE=0 measures with accelerated compositing;
# REDUCED_MOTION=1 runs with the desktop's animations turned off (the page then stands still).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/app/shell/quorvex-switch}
runs=${2:-5}
idle_seconds=${IDLE_SECONDS:-5}
settle_seconds=${SETTLE_SECONDS:-1}  # after each change of the window's state, before measuring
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
# CPU of each process of the tree over idle_seconds; appends the total to cpu_<state> and each process's
# share to cpu_each_<state>, and leaves "name share %, ..." in measured_detail.
measure_idle() {
  local state=$1 pid ticks name share total=0
  local -A before=()
  local pids
  pids=$(process_tree "$app_pid")
  for pid in $pids; do before[$pid]=$(cpu_ticks "$pid"); done
  sleep "$idle_seconds"
  measured_detail=
  for pid in $pids; do
    ticks=$(($(cpu_ticks "$pid") - before[$pid]))
    total=$((total + ticks))
    name=$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null || echo "$pid")")
    share=$(awk -v t="$ticks" -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.1f", t / hz / s * 100 }')
    echo "$name $share" >>"$work/cpu_each_$state"
    measured_detail+="$name $share %, "
  done
  awk -v t="$total" -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.1f\n", t / hz / s * 100 }' >>"$work/cpu_$state"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_xvfb || { echo "Xvfb gave no display" >&2; exit 1; }
export GDK_BACKEND=x11
leave_desktop_session

hz=$(getconf CLK_TCK)
: >"$work/times"
: >"$work/pss"
: >"$work/pss_idle"
for state in focused unfocused hidden; do : >"$work/cpu_$state"; : >"$work/cpu_each_$state"; done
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

  # CPU of each process while the window sits idle with the page drawn and the input focus.
  "$root/bench/x_window.py" "Quorvex Switch" focus
  sleep "$settle_seconds"
  measure_idle focused
  idle_detail=$measured_detail
  idle_total=0
  for pid in $(process_tree "$app_pid"); do idle_total=$((idle_total + $(pss_kb "$pid"))); done
  echo "$idle_total" >>"$work/pss_idle"
  # Then without the focus, and hidden (unmapped: a minimised window, with no window manager here).
  "$root/bench/x_window.py" "Quorvex Switch" blur
  sleep "$settle_seconds"
  measure_idle unfocused
  unfocused_detail=$measured_detail
  "$root/bench/x_window.py" "Quorvex Switch" hide
  sleep "$settle_seconds"
  measure_idle hidden
  hidden_detail=$measured_detail

  snapshot_answer=$(grep -oE '^quorvex-switch: (answer|error) snapshot' "$work/stderr$run" | head -n 1 | awk '{ print $2 }')
  echo "run $run: snapshot call at $(tail -n 1 "$work/times") ms (snapshot $snapshot_answer), PSS $((total / 1024)) MB (${detail%, }), PSS after idle $((idle_total / 1024)) MB, idle CPU $(tail -n 1 "$work/cpu_focused") % (${idle_detail%, }), unfocused $(tail -n 1 "$work/cpu_unfocused") % (${unfocused_detail%, }), hidden $(tail -n 1 "$work/cpu_hidden") % (${hidden_detail%, })"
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
echo "median PSS after $((settle_seconds + idle_seconds)) s idle: $(($(median <"$work/pss_idle" | cut -d. -f1) / 1024)) MB"
for state in focused unfocused hidden; do
  case $state in
    focused) aim="under 2 %" ;;
    *) aim="about 0" ;;
  esac
  echo "median idle CPU, window $state: $(median <"$work/cpu_$state") % of one core (aim: $aim)"
  for name in $(awk '{ print $1 }' "$work/cpu_each_$state" | sort -u); do
    echo "  $name: $(awk -v n="$name" '$1 == n { print $2 }' "$work/cpu_each_$state" | median) %"
  done
done
