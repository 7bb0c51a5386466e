#!/bin/bash
# The dialog under a virtual display of its own, driven by xdotool:
#   pontiva_window_test.sh PONTIVA LIBQUORLIB SCREENSHOT OUTDIR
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
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" </dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

# Two computers; the installation on srv01/Sched.
mkdir -p "$work/net/alpha/Other" "$work/net/srv01/IPC\$" "$work/net/srv01/Sched/bin"
cp "$quorlib" "$work/net/srv01/Sched/bin/libquorlib.so"
cat >"$work/net/srv01/Sched/bin/Vudurorir.cfg" <<CFG
<?xml version="1.0" encoding="ISO-8859-1"?>
<configuration version="6"><gnt dir="$work/gantt"/><logdir>$work/logs/</logdir></configuration>
CFG
# Under the sanitizers: fontconfig keeps its caches until the process ends.
echo "leak:libfontconfig.so" >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export PONTIVA_SHARE_BASE=$work/net XDG_DATA_DIRS=$work/d XDG_CONFIG_DIRS=$work/c

"$pontiva" </dev/null 2>"$work/stderr" &
app_pid=$!
win=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n1)
[ -n "$win" ] || fail "no window titled '$title'"
key() { xdotool windowfocus --sync "$win" key --delay 50 "$@"; sleep 0.5; }
alive() { kill -0 "$app_pid" 2>/dev/null; }

# The computer list opens with the fixture's computers: the second is srv01.
xdotool mousemove --window "$win" 360 104 click 1; sleep 0.5
mkdir -p "$outdir" && "$screenshot" "$outdir/pontiva-computers.png"
xdotool key --delay 50 Down Down Return; sleep 0.5

# OK with no share: the alert, the dialog stays.
key Return
alert=$(timeout 10 xdotool search --sync --name '^Pontiva$' | head -n1)
[ -n "$alert" ] || fail "no alert window"
grep -qx "Pontiva: You must enter a share name" "$work/stderr" || fail "alert text: $(cat "$work/stderr")"
"$screenshot" "$outdir/pontiva-alert.png"
xdotool windowfocus --sync "$alert" key Return; sleep 0.5
alive || fail "the dialog ended after the alert"

# Escape closes nothing.
key Escape
alive || fail "Escape ended the dialog"
xdotool search --name "^$title\$" >/dev/null || fail "Escape closed the window"

# The focus is on the share box: the typed share lands there and OK succeeds.
xdotool windowfocus --sync "$win" type --delay 50 Sched; sleep 0.2
"$screenshot" "$outdir/pontiva-typed.png"
key Return
for _ in $(seq 50); do alive || break; sleep 0.1; done
alive && fail "the dialog stayed open after OK"
wait "$app_pid"; code=$?; app_pid=
[ "$code" -eq 0 ] || fail "exit code $code: $(cat "$work/stderr")"
entry="$work/d/applications/Tavrin/Ostrel Halvern 6.3.7/vudurorir-setup.desktop"
grep -qx "Exec=\"$work/net/srv01/Sched/bin/Brenvale\"" "$entry" || fail "entry: $(cat "$entry" 2>&1)"
[ -d "$work/gantt" ] && [ -d "$work/logs" ] || fail "directories not created"
echo "window test passed; screenshots in $outdir"
