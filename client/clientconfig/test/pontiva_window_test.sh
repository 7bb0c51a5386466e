#!/bin/bash
# The dialog under a virtual display of its own (1024x768), driven by xdotool:
#   pontiva_window_test.sh PONTIVA LIBQUORLIB SCREENSHOT OUTDIR
# Exit 77 (skipped) only when the virtual display cannot start.
set -u
pontiva=$1 quorlib=$2 screenshot=$3 outdir=$4
title="Central Deployment Client Configuration"
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/pwXXXXXX)
xvfb_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the descriptor.
if ! command -v Xvfb >/dev/null; then echo "SKIP: Xvfb is not installed"; exit 77; fi
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" </dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then echo "SKIP: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 77; fi
export DISPLAY=":$(head -n1 "$work/display")"

# Computers alpha and srv01 (and a hidden folder the lists leave out); the
# installation on srv01/Sched, and srv01/Long whose configuration gives a long
# relative directory: its alert is wider than the screen unless wrapped.
mkdir -p "$work/net/alpha/Other" "$work/net/.snapshot/x" "$work/net/srv01/IPC\$" "$work/net/srv01/Sched/bin" \
  "$work/net/srv01/Long/bin" "$work/home"
long=relative$(printf '/gantt-charts-of-the-plant%.0s' $(seq 9))
for share in Sched Long; do
  gantt=$work/gantt
  [ "$share" = Long ] && gantt=$long
  cp "$quorlib" "$work/net/srv01/$share/bin/libquorlib.so"
  cat >"$work/net/srv01/$share/bin/Vudurorir.cfg" <<CFG
<?xml version="1.0" encoding="ISO-8859-1"?>
<configuration version="6"><gnt dir="$gantt"/><logdir>$work/logs/</logdir></configuration>
CFG
done
# Under the sanitizers: fontconfig keeps its caches until the process ends.
echo "leak:libfontconfig.so" >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export PONTIVA_SHARE_BASE=$work/net XDG_DATA_DIRS=$work/d XDG_CONFIG_DIRS=$work/c HOME=$work/home
entry="$work/d/applications/Tavrin/Ostrel Halvern 6.3.7/vudurorir-setup.desktop"
mkdir -p "$outdir"

start() {
  "$pontiva" </dev/null 2>"$work/stderr" &
  app_pid=$!
  win=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n1)
  [ -n "$win" ] || fail "no window titled '$title'"
  sleep 0.5
  base=$(windows)
}
key() { xdotool windowfocus --sync "$win" key --delay 50 "$@"; sleep 0.5; }
alive() { kill -0 "$app_pid" 2>/dev/null; }
ended() {
  for _ in $(seq 50); do alive || break; sleep 0.1; done
  alive && fail "$1"
  wait "$app_pid"; code=$?; app_pid=
  [ "$code" -eq 0 ] || fail "exit code $code: $(cat "$work/stderr")"
}
# Visible top-level windows above those of the dialog alone (a list's window
# has no name or class); a list is worked only once it is up, and the next
# step waits until it is gone.
windows() { xdotool search --onlyvisible --maxdepth 1 '' 2>/dev/null | wc -l; }
until_windows() {
  for _ in $(seq 100); do [ $(($(windows) - base)) -eq $(($1 - 1)) ] && return; sleep 0.1; done
  fail "expected $1 visible windows of the program, saw $(($(windows) - base + 1))"
}
pick() {  # keys that open a list, then the keys that pick from it
  local open=$1
  shift
  key "$open"
  until_windows 2
  xdotool key --delay 50 "$@"
  until_windows 1
  sleep 0.3
}
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
alert_window() {
  alert=$(timeout 10 xdotool search --sync --name '^Pontiva$' | head -n1)
  [ -n "$alert" ] || fail "no alert window"
  sleep 0.3
}

start
xdotool search --class '^Pontiva$' | grep -qx "$win" || fail "window class is not Pontiva"
geometry "$win"; wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT

# The lists open by keyboard: Alt+Down on the computer (alpha, srv01: no
# hidden folder), F4 on the share (Long, Sched).
pick alt+Down Down Down Return
key Tab
key F4
until_windows 2
"$screenshot" "$outdir/pontiva-shares.png"
xdotool key --delay 50 Down Return
until_windows 1

# OK on srv01/Long: the alert wraps within 80 % of the screen, lies on it,
# centred on the dialog.
key Return
alert_window
grep -q "^Pontiva: The installation's configuration gives no usable directory for gnt/@dir: $long\$" "$work/stderr" ||
  fail "alert text: $(cat "$work/stderr")"
geometry "$alert"
[ "$WIDTH" -le 819 ] || fail "alert $WIDTH pixels wide"
[ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 768 ] ||
  fail "alert at $X,$Y size ${WIDTH}x$HEIGHT leaves the screen"
dx=$((X + WIDTH / 2 - wx - ww / 2)) dy=$((Y + HEIGHT / 2 - wy - wh / 2))
[ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "alert not centred on the dialog (off by $dx,$dy)"
"$screenshot" "$outdir/pontiva-alert.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
xdotool windowfocus --sync "$alert" key Return; sleep 0.5
alive || fail "the dialog ended after the alert"

# Escape closes nothing.
key Escape
alive || fail "Escape ended the dialog"

# The installation share, then the focus on Cancel: Enter presses Cancel, and
# nothing is set up.
xdotool mousemove --window "$win" 290 141 click 1; sleep 0.3
pick F4 Down Down Return
key Tab Tab
key Return
ended "Enter on Cancel left the dialog open"
[ -e "$work/d" ] || [ -e "$work/c" ] || [ -e "$work/gantt" ] || [ -e "$work/logs" ] &&
  fail "Enter on the focused Cancel set the workstation up: $(ls "$work"; cat "$work/stderr")"

# Second run: OK with no share shows its alert and puts the focus on the share
# box, where the typed share lands; the computer typed after it, Enter runs OK.
start
key Return
alert_window
grep -qx "Pontiva: You must enter a share name" "$work/stderr" || fail "alert text: $(cat "$work/stderr")"
xdotool windowfocus --sync "$alert" key Return; sleep 0.5
xdotool windowfocus --sync "$win" type --delay 50 Sched; sleep 0.3
key shift+Tab; xdotool type --delay 50 srv01; sleep 0.3
xdotool mousemove --window "$win" 0 0; sleep 0.2
geometry "$win"
"$screenshot" "$outdir/pontiva-window.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
key Return
ended "the dialog stayed open after OK"
grep -qx "Exec=\"$work/net/srv01/Sched/bin/Brenvale\"" "$entry" || fail "entry: $(cat "$entry" 2>&1)"
[ -d "$work/gantt" ] && [ -d "$work/logs" ] || fail "directories not created"
[ -e "$work/home/.fltk" ] && fail "FLTK wrote its preferences into \$HOME"
echo "window test passed; screenshots in $outdir"
