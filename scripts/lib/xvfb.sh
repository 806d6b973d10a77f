# shellcheck shell=bash disable=SC2154  # `work` is the caller's
# Sourced by the scripts that run quorvex-switch on a private Xvfb display. The caller sets `work` (a
# temporary folder) before sourcing and keeps the program's pid in `app_pid`: on exit the program and
# the display are stopped and `work` is removed. `wait_poll` sets how often wait_until looks (seconds).

xvfb_pid=
app_pid=
xvfb_cleanup() {
  local rc=$?
  if [[ -n $app_pid ]]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$rc"
}
trap xvfb_cleanup EXIT

# Polls a condition until it holds or the deadline (seconds) passes.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep "${wait_poll:-0.05}"
  done
}

# Starts Xvfb and exports its DISPLAY; fails when it names no display within 20 s.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  wait_until 20 grep -q . "$work/display" || return 1
  DISPLAY=:$(cat "$work/display")
  export DISPLAY
}

# Keeps the program away from the desktop's session. The page's web fonts stay on this machine: a
# proxy on a closed loopback port refuses them.
leave_desktop_session() {
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 no_proxy=
}

# The screen is not one flat colour (the page drew something).
screen_drawn() {
  import -window root "$work/screen.png" 2>/dev/null && [[ $(identify -format '%k' "$work/screen.png") -gt 16 ]]
}

# The frame's rail is drawn: its labels are the only light pixels in the left column, and the
# start-up screen has none there.
rail_drawn() {
  import -window root -crop 220x500+0+80 "$work/rail.png" 2>/dev/null &&
    awk -v m="$(identify -format '%[fx:maxima]' "$work/rail.png")" 'BEGIN { exit !(m > 0.6) }'
}
