#!/bin/sh
# Generates an old database of one million records (or $1), then runs
# legacyscan over it: in one process, rounds (7, or $2) of a raw read() of
# the data file and of the engine's slot-order scan and key walk, with the
# ratios per round and their min/median/max.
#   bench/legacyscan/run.sh [records] [rounds]      (after a build of the default preset)
set -e
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
scan=${LEGACYSCAN:-$top/build/default/bin/legacyscan}
count=${1:-1000000}
rounds=${2:-7}
dir=$(mktemp -d /tmp/lbXXXXXX)
trap 'rm -rf "$dir"' EXIT
python3 "$here/describe_big.py" "$dir/big.json" "$count"
python3 "$top/tests/fixtures/legacygen/legacygen.py" --describe "$dir/big.json" --out "$dir/db" > /dev/null
rm -f "$dir/big.json" "$dir/db/manifest.json" "$dir/db/expected-walk.txt"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# 4096: the page size describe_big.py gives the data file.
DBTAF="$dir/" "$scan" "$dir/db/big" 10001 1000 "$dir/db/big.d01" 4096 "$rounds"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
