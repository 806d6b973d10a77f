#!/usr/bin/env bash
# A job started from the page of quorvex-switch itself, on a private Xvfb display, driven with the
# keyboard as a user would:
#   job_from_page_test.sh <quorvex-switch>
# With a 1 MiB split size in config.json, Alt+8 opens Convert, the path of a 2.5 MiB file goes into
# the path field (Enter inspects it) and "Split for FAT32" starts `convert_split`. The three parts
# hold the file's bytes, and the job reaches the page: the job list is read once as the job starts
# (never the whole snapshot), and the queue card lists the job as done.
# Set KEEP_SCREEN to a file name to keep the last screenshot there.
set -euo pipefail

program=$1
work=$(mktemp -d)
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "$0")/../../../scripts/lib/xvfb.sh"
wait_poll=0.1

fail() {
  echo "FAIL: $*" >&2
  if [[ -n ${KEEP_SCREEN:-} && -n ${DISPLAY:-} ]]; then import -window root "$KEEP_SCREEN" 2>/dev/null || true; fi
  [[ -f $work/stderr ]] && sed 's/^/  program: /' "$work/stderr" >&2
  [[ -f $work/page.txt ]] && sed 's/^/  page: /' "$work/page.txt" >&2
  exit 1
}

mkdir -p "$work/home" "$work/data/quorvex-switch" "$work/config" "$work/cache" "$work/files"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
leave_desktop_session
printf '{"split_bytes": 1048576}\n' >"$work/data/quorvex-switch/config.json"
file=$work/files/game.nsp
head -c 2621440 /dev/urandom >"$file"

start_xvfb || fail "Xvfb gave no display"
QUORVEX_TRACE_COMMANDS=1 GDK_BACKEND=x11 "$program" 2>"$work/stderr" >/dev/null &
app_pid=$!

trace_has() { grep -qE "^quorvex-switch: $1( |\$)" "$work/stderr" 2>/dev/null; }
# The line number of the first trace line that matches, or nothing.
trace_line() { grep -nE -m1 "^quorvex-switch: $1( |\$)" "$work/stderr" | cut -d: -f1; }

wait_until 60 trace_has 'answer snapshot' || fail "the snapshot was never answered"
# Both job events are listened to before any job starts: an end sent earlier would be lost.
listens() { [[ $(grep -c '^quorvex-switch: command plugin:event|listen ' "$work/stderr") -ge 2 ]]; }
wait_until 30 listens || fail "the page never listened to both job events"
wait_until 30 rail_drawn || fail "the frame's rail was never drawn"

# GDK's hidden leader window carries the title too: only the shown one is visible.
shown_window() { win=$(xdotool search --onlyvisible --name '^Quorvex Switch$' | head -n1) && [[ -n $win ]]; }
wait_until 20 shown_window || fail "no visible window titled Quorvex Switch"
# No window manager runs: the pointer over the window and the input focus on it carry the keys there.
xdotool mousemove --window "$win" 244 70 windowfocus --sync "$win"

# Only keys from here on. The view takes pointer and key events through separate queues, so a
# click may be handled after keys sent later; keys keep their order among themselves.

# The focused field holds exactly this text: its whole text, selected and copied, is the text.
# Outside a field, Ctrl+A selects the whole page, which is never the text.
field_holds() {
  xdotool key ctrl+a ctrl+c
  [[ $(xclip -o -selection clipboard 2>/dev/null) == "$1" ]]
}
# Types the text into the focused field in place of what it holds and waits until the field
# holds it: the keys reached a field, and the right one when the caller's action then works.
fill_focused() {
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  wait_until 30 field_holds "$1"
}
# With nothing focused, the first Tab reaches the "Skip to content" link; following it focuses
# the workspace, from where the next Tab reaches the section's first field.
focus_first_field() { xdotool key Tab Return Tab; }
# Fills the focused field and presses the keys there until the trace shows the pattern, three
# times at most; before each try, `refocus try` puts the focus in the field:
#   fill_and_press refocus text pattern key...
fill_and_press() {
  local refocus=$1 text=$2 pattern=$3 attempt
  shift 3
  for attempt in 1 2 3; do
    "$refocus" "$attempt"
    if fill_focused "$text"; then
      xdotool key "$@"
      if wait_until 30 trace_has "$pattern"; then return 0; fi
      echo "attempt $attempt: no '$pattern' in the trace" >&2
    else
      echo "attempt $attempt: the field holds '$(xclip -o -selection clipboard 2>/dev/null | head -c 200)'" >&2
    fi
  done
  return 1
}
# A try after a failed one opens Home and then Convert again: the page is laid anew, with the
# focus in none of its fields.
path_field_of_fresh_page() {
  if (($1 > 1)); then xdotool key alt+1 alt+8; fi
  focus_first_field
}
# The focus is still in the path field, unless an earlier try failed.
path_field_kept() {
  if (($1 > 1)); then path_field_of_fresh_page "$1"; fi
}

# The top bar names the section: keys have opened another one once its name there has changed.
eval "$(xdotool getwindowgeometry --shell "$win")"
bar="300x40+$((X + 210))+$((Y + 10))"
bar_changed() {
  import -window root -crop "$bar" +repage "$work/bar.png" 2>/dev/null &&
    [[ $(compare -metric AE "$work/bar-before.png" "$work/bar.png" null: 2>&1 || true) != 0 ]]
}
# Alt+8 opens Convert; pressed again (it only opens Convert) when the view had not yet taken the keys.
import -window root -crop "$bar" +repage "$work/bar-before.png"
for attempt in 1 2 3; do
  xdotool windowfocus --sync "$win" key alt+8
  if wait_until 10 bar_changed; then break; fi
  ((attempt < 3)) || fail "Alt+8 did not open Convert"
done

# Convert's first field is the path; Enter there inspects the file, and two steps on is the button.
fill_and_press path_field_of_fresh_page "$file" 'answer convert_inspect|error convert_inspect' Return ||
  fail "Enter in Convert's path field inspected nothing"
# The inspection leaves the focus in the path field.
fill_and_press path_field_kept "$file" 'answer convert_split' Tab Tab Return || fail "Split for FAT32 started no job"

parts_complete() {
  [[ -f $file.00 && -f $file.01 && -f $file.02 && ! -e $file.03 ]] &&
    [[ $(stat -c %s "$file.00" "$file.01" "$file.02" | tr '\n' ' ') == '1048576 1048576 524288 ' ]] &&
    cat "$file.00" "$file.01" "$file.02" | cmp -s - "$file"
}
wait_until 30 parts_complete || fail "the parts are not the file's bytes at 1 MiB each: $(ls -l "$work/files")"

# The page's text, selected and copied as a user would.
copy_page() {
  xdotool key ctrl+a ctrl+c
  xclip -o -selection clipboard >"$work/page.txt" 2>/dev/null
}
# In the queue card: the job's label, then its state.
job_shown() {
  copy_page && sed -n '/^queue$/I,$p' "$work/page.txt" | grep -A1 -x 'game.nsp' | grep -qx 'done'
}
wait_until 30 job_shown || fail "the queue card never listed the split as done"
# The split's answer made the page read the job list, once; the snapshot was not loaded again.
split_at=$(trace_line 'command convert_split')
reads=$(tail -n +"$split_at" "$work/stderr" | grep -oE '^quorvex-switch: command (snapshot|jobs)( |$)' | tr '\n' '/')
[[ $reads == 'quorvex-switch: command jobs /' ]] || fail "after the split began the page read: ${reads:-nothing}"

if [[ -n ${KEEP_SCREEN:-} ]]; then import -window root "$KEEP_SCREEN"; fi
kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself"
echo "window_job_from_page: passed"
