#!/usr/bin/env bash
# The CPU that typing and idling cost in quorvex-switch's window against a bare WebKitGTK window
# (bench_bare_window: the same window settings, one page with one text field and no script), both on
# one private Xvfb display and pinned to the same cores. Not a test: prints figures and ratios.
#   bench/typing.sh [build-folder]
# Each round starts the bare window and then the program; in the program, a click opens Devices and
# another its "Add console" form, whose first field takes the focus. The window sits idle with that
# field focused for IDLE_SECONDS, then KEYS keys are typed into it (one every KEY_DELAY ms). CPU is user + system time of the whole process tree (UI, web and network processes)
# from /proc. Environment: KEYS (100), KEY_DELAY (100), IDLE_SECONDS (10), ROUNDS (3), CORES (0,1);
# PROGRAM for another build of the program, SHOT=PREFIX for a screenshot of each window after typing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
keys=${KEYS:-100}
key_delay=${KEY_DELAY:-100}
idle_seconds=${IDLE_SECONDS:-10}
rounds=${ROUNDS:-3}
cores=${CORES:-0,1}

program=${PROGRAM:-$build/app/shell/quorvex-switch}
[[ -x $program ]] || { echo "no program at $program (build it first: make build)" >&2; exit 1; }
cmake --build "$build" --target bench_bare_window >/dev/null
bare=$build/bench/bench_bare_window

work=$(mktemp -d)
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb || { echo "Xvfb gave no display" >&2; exit 1; }
export GDK_BACKEND=x11
leave_desktop_session
hz=$(getconf CLK_TCK)
settle=1  # seconds after each step, for the window to finish drawing it

process_tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid" || true); do process_tree "$child"; done
}
# CPU ticks (user + system) of the process tree below app_pid.
tree_ticks() {
  local pid total=0
  for pid in $(process_tree "$app_pid"); do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
window_id() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Starts one window in a fresh home and leaves its text field focused: bare or app.
open_window() {
  local peer=$1 home=$work/home-$1-$round
  mkdir -p "$home/data" "$home/config" "$home/cache"
  if [[ $peer == bare ]]; then
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
      taskset -c "$cores" "$bare" >/dev/null 2>&1 &
    app_pid=$!
    title="Bare WebKit"
    wait_until 30 screen_drawn || { echo "the bare window drew nothing" >&2; exit 1; }
  else
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
      QUORVEX_TRACE_COMMANDS=1 taskset -c "$cores" "$program" >/dev/null 2>"$work/stderr" &
    app_pid=$!
    title="Quorvex Switch"
    wait_until 30 grep -qE '^quorvex-switch: (answer|error) snapshot ' "$work/stderr" ||
      { echo "the page never loaded its snapshot" >&2; exit 1; }
    wait_until 20 rail_drawn || { echo "the frame was never drawn" >&2; exit 1; }
  fi
  wait_until 10 test -n "$(window_id "$title")" || { echo "no window titled $title" >&2; exit 1; }
  "$root/bench/x_window.py" "$title" focus
  sleep "$settle"
  if [[ $peer == app ]]; then
    # Devices in the rail, then "Add console" at the right of the Consoles panel's heading (the
    # window's layout at its default size; Alt+2 sent by xdotool does not reach the page on Xvfb).
    xdotool mousemove --window "$(window_id "$title")" 81 138 click 1
    sleep "$settle"
    xdotool mousemove --window "$(window_id "$title")" 854 302 click 1
    sleep "$settle"
  fi
  xdotool mousemove 1590 990  # off the window: no hover effect in either
  sleep "$settle"
}

# Idle percentage and per-key milliseconds of one window, appended to idle_<peer> and keys_<peer>.
# Idle first: a window still working through the typed keys would count as idle.
measure() {
  local peer=$1 before after text
  before=$(tree_ticks)
  sleep "$idle_seconds"
  after=$(tree_ticks)
  awk -v t=$((after - before)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.2f\n", t / hz / s * 100 }' \
    >>"$work/idle_$peer"
  text=$(head -c "$keys" < <(yes quorvexswitch | tr -d '\n'))
  before=$(tree_ticks)
  xdotool type --delay "$key_delay" "$text"
  sleep $((settle * 3))  # the last keys drawn
  after=$(tree_ticks)
  awk -v t=$((after - before)) -v hz="$hz" -v n="$keys" 'BEGIN { printf "%.1f\n", t / hz / n * 1000 }' \
    >>"$work/keys_$peer"
  [[ -z ${SHOT:-} ]] || import -window root "$SHOT-$peer-$round.png"
}

for ((round = 1; round <= rounds; round++)); do
  for peer in bare app; do
    open_window "$peer"
    measure "$peer"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
  done
  echo "round $round: per key $(tail -n 1 "$work/keys_app") ms (bare $(tail -n 1 "$work/keys_bare") ms)," \
    "idle $(tail -n 1 "$work/idle_app") % (bare $(tail -n 1 "$work/idle_bare") %)"
done

key_app=$(median <"$work/keys_app")
key_bare=$(median <"$work/keys_bare")
idle_app=$(median <"$work/idle_app")
idle_bare=$(median <"$work/idle_bare")
echo "cores $cores, ${idle_seconds} s idle with the field focused, $keys keys $key_delay ms apart, medians of $rounds rounds"
awk -v a="$key_app" -v b="$key_bare" \
  'BEGIN { printf "CPU per key: %.1f ms against %.1f ms bare, ratio %.2f (aim: at most 1.3)\n", a, b, (b > 0 ? a / b : 0) }'
awk -v a="$idle_app" -v b="$idle_bare" \
  'BEGIN { printf "idle CPU: %.2f %% of a core against %.2f %% bare, ratio %.2f, %.2f points above (aim: at most 0.5)\n", a, b, (b > 0 ? a / b : 0), a - b }'
