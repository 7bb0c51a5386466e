#!/usr/bin/env bash
# The main job end to end: builds duvodu, generates the "happy" old
# database, converts it into a fresh SQL Server stand-in target through
# tests/e2e/convert.sh, and prints the rows per target table and where the
# log is.
#
#   scripts/demo.sh [--oracle] [WORKDIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

flavour=()
if [ "${1:-}" = "--oracle" ]; then flavour=(--oracle); shift; fi
work=${1:-$(mktemp -d /tmp/demoXXXXXX)}

bash scripts/install-deps.sh >/dev/null || { echo "demo: installing the dependencies failed" >&2; exit 1; }
cmake --preset default >/dev/null
cmake --build --preset default -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target duvodu kvtargetdbinit kvstandin-admin kvemptytargets \
  kvsqlserverstandin kvoci7standin >/dev/null

# The reader limits paths to 48 characters: the old database goes to a short folder.
old=$(mktemp -d /tmp/hpXXXXXX)
trap 'rm -rf "$old"' EXIT
python3 tests/fixtures/oldschema/build.py --generate "$old" --sample happy >/dev/null

echo "Converting the happy sample into $work ..."
status=0
tests/e2e/convert.sh "${flavour[@]}" "$old/ulvdb" "$work" || status=$?

python3 - "$work/target.db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
tables = [r[0] for r in c.execute(
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'M_*' ORDER BY name")]
print("Rows per target table (tables with rows):")
for t in tables:
    n = c.execute('SELECT COUNT(*) FROM "%s"' % t).fetchone()[0]
    if n:
        print("  %-22s %8d" % (t, n))
PY
echo "Log: $work/run.log (console: $work/stdout.txt, resume files and error logs: $work/logs/)"
echo "duvodu ended with $status"
exit $status
