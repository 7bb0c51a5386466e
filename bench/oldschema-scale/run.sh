#!/bin/sh
# Times the generation of the scaled happy old database.
#   bench/oldschema-scale/run.sh [RECORDS]     default 1000000
# Prints the record count, the wall-clock time and the peak memory of the
# two stages: building the description in memory, and the generator
# writing the database (through legacygen.build, no JSON in between).
set -eu
records=${1:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
schema=$here/../../tests/fixtures/oldschema
out=$(mktemp -d /tmp/osXXXXXX)
trap 'rm -rf "$out"' EXIT
python3 - "$schema" "$records" "$out" <<'PY'
import gc, resource, sys, time
schema, records, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.path[:0] = [schema, schema + "/../legacygen"]
import build, legacygen
scale = build.scale_for(records)
# Millions of small objects that live to the end: the cyclic collector's
# full passes would grow with the heap and make generation quadratic.
gc.disable()
t0 = time.time()
db = build.sample("happy", scale)
desc = db.description()
t1 = time.time()
legacygen.build(desc, out)
t2 = time.time()
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
print("records %d (scale %d)" % (len(db.rows), scale))
print("description %.1f s, generator %.1f s, total %.1f s, peak %d MiB"
      % (t1 - t0, t2 - t1, t2 - t0, peak))
PY
du -sh "$out" | sed 's/\t.*//; s/^/database and manifest: /'
