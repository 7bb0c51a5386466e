#!/bin/sh
# Generates an old database of one million records (or $1), then times in
# one run: cat of its data and key files from the page cache, the engine's
# slot-order scan of every record and its walk of one key.
#   bench/legacyscan/run.sh [records]      (after a build of the default preset)
set -e
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
scan=${LEGACYSCAN:-$top/build/default/bin/legacyscan}
count=${1:-1000000}
dir=$(mktemp -d /tmp/lbXXXXXX)
trap 'rm -rf "$dir"' EXIT
python3 "$here/describe_big.py" "$dir/big.json" "$count"
python3 "$top/tests/fixtures/legacygen/legacygen.py" --describe "$dir/big.json" --out "$dir/db" > /dev/null
rm -f "$dir/big.json" "$dir/db/manifest.json" "$dir/db/expected-walk.txt"
cd "$dir/db"
cat big.d01 big.k01 > /dev/null   # into the page cache
# Three rounds: the machine may be shared, so look at the best.
for round in 1 2 3; do
  t0=$(date +%s.%N)
  cat big.d01 big.k01 > /dev/null
  t1=$(date +%s.%N)
  echo "cat of $(du -ch big.d01 big.k01 | tail -1 | cut -f1) (data and key file): $(echo "$t1 - $t0" | bc) s"
  DBTAF="$dir/" "$scan" "$dir/db/big" 10001 1000
done
