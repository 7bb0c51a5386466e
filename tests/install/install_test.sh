#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as a user who cannot
# write there: the layout, the manual pages, each program's usage, and a whole
# conversion of the `happy` sample into the SQL Server stand-in, started from
# a folder of the user's with no configuration file anywhere (the first run).
#
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR PYTHON
#
# Run as root, the programs run as the user nobody (setpriv); run as anyone
# else, as that user over a prefix made read-only.
set -euo pipefail

cmake=$1
build=$2
src=$3
python=$4

top=$(mktemp -d /tmp/kviXXXXXX)
chmod 755 "$top"
cleanup() {
  chmod -R u+w "$top" 2>/dev/null || true
  rm -rf "$top"
}
trap cleanup EXIT

fail() {
  echo "install_test: $*" >&2
  exit 1
}

prefix=$top/P
work=$top/w
old=$top/o
"$cmake" --install "$build" --prefix "$prefix" >"$top/install.txt" || fail "cmake --install failed: $(cat "$top/install.txt")"

# ---- the layout ----
for f in bin/duvodu bin/Scenario bin/Metric bin/Pontiva bin/kvstandin-admin bin/legacywalk bin/legacydump \
         bin/create-target-db bin/kvtargetdbinit bin/libtessaro.so bin/libmevvix.so bin/libquorlib.so \
         lib/libkvsqlserverstandin.so lib/libkvoci7standin.so \
         Languages/Vudurorir.mld Languages/scenario.mld Languages/metric.mld \
         share/vudurorir/target-schema/create-target-db share/vudurorir/target-schema/targetschema.py \
         share/vudurorir/target-schema/schema.txt \
         share/man/man1/duvodu.1 share/man/man1/Scenario.1 share/man/man1/Metric.1 share/man/man1/Pontiva.1 \
         share/man/man1/create-target-db.1 share/man/man1/kvtargetdbinit.1 share/man/man1/kvstandin-admin.1 \
         share/man/man1/legacywalk.1 share/man/man1/legacydump.1 share/doc/vudurorir/README.md; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
# Nothing installed may find its libraries through the build or source tree.
for f in "$prefix"/bin/* "$prefix"/lib/*; do
  head -c 4 "$f" | grep -q ELF || continue
  paths=$(readelf -d "$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  case "$paths" in
    *"$build"* | *"$src"*) fail "$(basename "$f") keeps the run path $paths" ;;
  esac
done
for f in Scenario Metric; do
  readelf -d "$prefix/bin/$f" | grep -q 'R.*PATH.*\[\$ORIGIN\]' || fail "$f does not look beside itself for its libraries"
done
# Every installed program has its page, and man renders each without a warning.
for f in "$prefix"/bin/*; do
  case "$(basename "$f")" in lib*.so) continue ;; esac
  [ -f "$prefix/share/man/man1/$(basename "$f").1" ] || fail "$(basename "$f") has no manual page"
done
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "$(basename "$page") does not format"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  warnings=$(MANROFFOPT=-ww MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || fail "man -l $(basename "$page") failed"
  [ -z "$warnings" ] || fail "man -l $(basename "$page"): $warnings"
done
grep -q 'share/doc/vudurorir/README.md' "$prefix/share/man/man1/duvodu.1" ||
  fail "duvodu(1) does not name the installed README"

# ---- the user ----
mkdir -p "$work/home" "$work/xdg-common" "$work/data"
"$python" "$src/tests/fixtures/oldschema/build.py" --generate "$old" --sample happy >/dev/null
chmod -R a+rX "$old"
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
else
  chmod -R a-w "$prefix"
  as_user=()
fi
run() {
  (cd "$work" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home" XDG_CONFIG_DIRS="$work/xdg-common" \
    ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" "${as_user[@]}" "$@")
}
if run sh -c ': > "$1/bin/probe"' sh "$prefix" 2>/dev/null; then fail "the user can write into the prefix"; fi

# Usage texts; the front-ends' need their dictionaries.
expect_run() {
  local code=$1 pattern=$2
  shift 2
  local status=0
  run "$@" >"$work/out.txt" 2>&1 </dev/null || status=$?
  [ "$status" -eq "$code" ] || fail "$* ended with $status, not $code: $(cat "$work/out.txt")"
  grep -q -- "$pattern" "$work/out.txt" || fail "$* did not print '$pattern': $(cat "$work/out.txt")"
}
expect_run 1 'USAGE : <Executable Name> <Network Database Schema>' "$prefix/bin/duvodu"
expect_run 0 'Usage: Scenario \[/Language:<code>\]' "$prefix/bin/Scenario" '/?'
expect_run 0 'Usage: Metric \[/Language:<code>\]' "$prefix/bin/Metric" '/?'
expect_run 1 'Pontiva: cannot open the display' "$prefix/bin/Pontiva"
expect_run 2 'usage: kvstandin-admin' "$prefix/bin/kvstandin-admin"
expect_run 2 'usage: legacywalk' "$prefix/bin/legacywalk"
expect_run 2 'usage: legacydump' "$prefix/bin/legacydump"
expect_run 2 'usage: create-target-db' "$prefix/bin/create-target-db"
expect_run 0 'usage: kvstandin-admin' "$prefix/bin/kvstandin-admin" --help
expect_run 0 'usage: kvtargetdbinit' "$prefix/bin/kvtargetdbinit" --help
expect_run 0 'usage: create-target-db' "$prefix/bin/create-target-db" --help
expect_run 0 'usage: legacywalk' "$prefix/bin/legacywalk" --help
expect_run 0 'usage: legacydump' "$prefix/bin/legacydump" --help
expect_run 0 'DUVODU(1)' env MANWIDTH=80 man -l "$prefix/share/man/man1/duvodu.1"

# ---- a whole conversion, the first run of this user ----
run "$prefix/bin/create-target-db" --dbms sqlserver --data-directory "$work/data" --database target >/dev/null
printf 'Conv3rt-%s\n' $$ | run "$prefix/bin/kvstandin-admin" add-login "$work/data" converter
cat >"$work/odbcinst.ini" <<INI
[SQL Server stand-in]
Driver=$prefix/lib/libkvsqlserverstandin.so
INI
cat >"$work/odbc.ini" <<INI
[standin]
Driver=SQL Server stand-in
DataDirectory=$work/data
Database=target
INI
status=0
run "$prefix/bin/duvodu" "$old/ulvdb" - /DSN:standin /USER:converter "/PSW:Conv3rt-$$" /DB:target \
  "/LOG:$work/run.log" >"$work/stdout.txt" 2>"$work/stderr.txt" </dev/null || status=$?
[ "$status" -eq 0 ] || fail "the conversion ended with $status: $(cat "$work/stderr.txt") $(tail -20 "$work/stdout.txt")"

config=$work/home/.config/Quillon/Vudurorir/Vudurorir.cfg
logdir=$work/home/.local/state/Quillon/Vudurorir/logfiles
[ -f "$config" ] || fail "no default configuration in the user's folder"
grep -q "<logdir>$logdir</logdir>" "$config" || fail "the default configuration names another logdir: $(grep logdir "$config")"
[ -d "$logdir" ] || fail "the log directory $logdir was not made"
[ "$(stat -c %a "$logdir")" = 700 ] || fail "the log directory is not the user's alone: $(stat -c %a "$logdir")"
# The connection's messages come from the dictionary, on the console.
grep -q 'Connecting to database target on standin as converter' "$work/stdout.txt" ||
  fail "the run's messages are not the dictionary's: $(grep -m3 -i connect "$work/stdout.txt")"
if grep -q 'Message [0-9]' "$work/stdout.txt"; then fail "a message was not found: $(grep -m1 'Message [0-9]' "$work/stdout.txt")"; fi
grep -q 'Duvodu Time' "$work/run.log" || fail "the run did not finish: $(tail -5 "$work/run.log")"
for f in execpoint.bin hash.bin; do
  [ ! -e "$logdir/$f" ] || fail "$f was left after a whole run"
done

"$python" - "$work/data/target.sqlite" <<'PY' || fail "the target's rows are not those of happy"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
# A few tables of every part of the conversion (happy-expected.md).
expected = {"M_CALENDAR": 2, "M_NOTE": 16, "M_SETUPCLASS": 3, "M_ITEM": 4, "M_MO": 4, "M_TRANSACTION": 10}
got = {t: db.execute('SELECT COUNT(*) FROM "%s"' % t).fetchone()[0] for t in expected}
if got != expected:
    sys.exit("rows per table: %s, expected %s" % (got, expected))
PY
# A copy of the program away from the installation has no dictionary (neither
# beside its folder nor beside the folder it starts in): its first message
# that needs one says which file is missing.
run mkdir "$work/copy"
run cp "$prefix/bin/duvodu" "$work/copy/duvodu"
status=0
run "$work/copy/duvodu" "$old/ulvdb" - /DSN:nosuch /USER:converter /PSW:x /DB:target \
  >"$work/copy.txt" 2>&1 </dev/null || status=$?
[ "$status" -ne 0 ] || fail "a copy of duvodu reached a data source that does not exist"
grep -qF "Message 226004 [Message file not found ('$work/../Languages/Vudurorir.mld').]" "$work/copy.txt" ||
  fail "the copy does not say that its dictionary is missing: $(grep -m2 Message "$work/copy.txt")"

echo "install_test: installed into $prefix, usage and a whole conversion as $(run id -un 2>/dev/null || echo uid 65534)"
