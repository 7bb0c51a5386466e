#!/bin/sh
# The whole conversion against its baseline, at several sizes of the scaled
# happy old database:
#   bench/conversion/run.sh [RECORDS ...]      default 100000 300000 1000000
# (after a build of the default preset: duvodu, the stand-ins and
# conversion_baseline). For each size it generates the database
# (bench/oldschema-scale's builder), converts it into a fresh SQL Server
# stand-in through tests/e2e/convert.sh under /usr/bin/time, then runs the
# baseline: the target's final rows inserted into a fresh SQLite file and one
# engine scan of the old database. It prints the load with each figure and
# the table with the three goals at the end. Wall time on a shared machine is
# noisy: the ratio and the per-record figures use CPU time (user + sys).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${KV_BUILD_DIR:-$top/build/default}
baseline=$build/bin/conversion_baseline
[ -x "$baseline" ] || { echo "run.sh: build conversion_baseline first" >&2; exit 2; }
[ -f "$build/Languages/Vudurorir.mld" ] || { echo "run.sh: build kv_messages first (duvodu reads its messages from $build/Languages)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is needed (apt-get install time)" >&2; exit 2; }
[ $# -gt 0 ] || set -- 100000 300000 1000000

# The reader limits paths to 48 characters: everything goes to a short folder.
dir=$(mktemp -d /tmp/cvXXXXXX)
trap 'rm -rf "$dir"' EXIT
rows=$dir/rows.txt
: > "$rows"
for asked in "$@"; do
  rm -rf "$dir/db" "$dir/work" "$dir/fresh.sqlite"
  made=$(python3 "$top/tests/fixtures/oldschema/build.py" --generate "$dir/db" --sample happy --records "$asked")
  rm -f "$dir/db/manifest.json" "$dir/db/expected-walk.txt"
  records=$(echo "$made" | sed -n 's/^happy: \([0-9]*\) records.*/\1/p')
  load=$(uptime | sed 's/.*load average: //')
  status=0
  /usr/bin/time -f '%e %U %S %M' -o "$dir/time.txt" \
    "$top/tests/e2e/convert.sh" "$dir/db/ulvdb" "$dir/work" "/SYS:$dir/db/ulvar.sys" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "run.sh: duvodu ended with $status at $records records; see below" >&2
    tail -20 "$dir/work/run.log" >&2
    exit 1
  fi
  read -r cwall cuser csys crss < "$dir/time.txt"
  out=$("$baseline" "$dir/work/data/target.sqlite" "$dir/fresh.sqlite" "$dir/db/ulvdb")
  load2=$(uptime | sed 's/.*load average: //')
  echo "$records records (load $load): conversion wall $cwall s, user $cuser s, sys $csys s, peak $crss KiB"
  echo "$out" | sed 's/^/  baseline /'
  echo "  (load after: $load2)"
  iwall=$(echo "$out" | sed -n 's/^insert: .* wall \([0-9.]*\) s, cpu \([0-9.]*\) s/\1 \2/p')
  swall=$(echo "$out" | sed -n 's/^scan: .* wall \([0-9.]*\) s, cpu \([0-9.]*\) s/\1 \2/p')
  echo "$records $cwall $cuser $csys $crss $iwall $swall $load" >> "$rows"
done

echo
awk '
  BEGIN {
    print "| records | conversion s (cpu / wall) | baseline s (cpu / wall) | ratio (cpu) | peak RSS | bytes per record | time per record vs first | load (1, 5, 15 min) |"
    print "|---|---|---|---|---|---|---|---|"
  }
  {
    n = $1; cw = $2; cc = $3 + $4; rss = $5 * 1024; bw = $6 + $8; bc = $7 + $9
    load = $10; for (i = 11; i <= NF; ++i) load = load " " $i
    per = cc / n; if (NR == 1) first = per
    ratio = cc / bc; rel = per / first
    printf "| %d | %.1f / %.1f | %.1f / %.1f | %.1f | %.0f MiB | %.0f | %.2f | %s |\n", n, cc, cw, bc, bw, ratio, rss / 1048576, rss / n, rel, load
    lastn = n; lastratio = ratio; lastrss = rss; lastrel = rel
  }
  END {
    print ""
    limit = 64 * lastn + 50 * 1048576
    printf "goal, at %d records: conversion <= 2 x baseline: %.1f x, %s\n", lastn, lastratio, lastratio <= 2 ? "met" : "missed"
    printf "goal: peak RSS <= 64 B per record + 50 MiB (%.0f MiB): %.0f MiB, %s\n", limit / 1048576, lastrss / 1048576, lastrss <= limit ? "met" : "missed"
    printf "goal: time per record <= 1.2 x the first size'"'"'s: %.2f x, %s\n", lastrel, lastrel <= 1.2 ? "met" : "missed"
  }' "$rows"
