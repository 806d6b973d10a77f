#!/usr/bin/env bash
# quorvex-switch itself on a private Xvfb display, with temporary home and data folders:
#   program_test.sh <quorvex-switch> [--expect-frame]
# A start without a display fails with status 101 and its message. With a display, the window
# "Quorvex Switch" (1280 x 840) appears, the page asks for its snapshot, and the screen is not
# blank; with --expect-frame (the real page and the application built in) the snapshot succeeds
# and the rail of the frame is drawn.
set -euo pipefail

program=$1
expect_frame=${2:-}
work=$(mktemp -d)
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "$0")/../../../scripts/lib/xvfb.sh"

fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/stderr ]] && sed 's/^/  program: /' "$work/stderr" >&2
  exit 1
}

mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
leave_desktop_session

# No display: the start fails with its message.
set +e
env -u DISPLAY "$program" 2>"$work/nodisplay"
rc=$?
set -e
[[ $rc -eq 101 ]] || fail "start without a display exited with $rc, not 101"
grep -q '^error while running Quorvex Switch: ' "$work/nodisplay" || fail "no start failure message: $(cat "$work/nodisplay")"

start_xvfb || fail "Xvfb gave no display"

# The assistant tool server starts with the window; on a free port, so no fixed port is taken.
mcp_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/data/quorvex-switch"
printf '{"mcp_port": %s}' "$mcp_port" >"$work/data/quorvex-switch/config.json"

QUORVEX_TRACE_COMMANDS=1 GDK_BACKEND=x11 "$program" 2>"$work/stderr" >/dev/null &
app_pid=$!

wait_until 30 grep -q '^quorvex-switch: command snapshot ' "$work/stderr" || fail "the page never asked for its snapshot"
wait_until 30 grep -qE '^quorvex-switch: (answer|error) snapshot ' "$work/stderr" || fail "the snapshot was never answered"

# GDK's hidden leader window carries the title too: look for the shown one by its size.
tree=$(xwininfo -root -tree)
grep -qE '"Quorvex Switch": \(.*\) +1280x840\+' <<<"$tree" ||
  fail "no 1280 x 840 window titled Quorvex Switch: $(grep 'Quorvex' <<<"$tree")"

wait_until 20 screen_drawn || fail "the screen stays blank"

if [[ $expect_frame == --expect-frame ]]; then
  grep -q '^quorvex-switch: answer snapshot ' "$work/stderr" || fail "the snapshot failed"
  wait_until 20 rail_drawn || fail "the frame's rail was never drawn"
fi

health=$(curl -s --noproxy '*' --max-time 5 "http://127.0.0.1:$mcp_port/health" || true)
[[ $health == '{"ok":true,"server":"quorvex-switch"}' ]] || fail "the MCP server on port $mcp_port answered '$health'"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself"
echo "window_program: passed"
