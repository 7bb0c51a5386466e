#!/bin/sh
# The whole conversion against its baseline, at several sizes of the scaled
# happy old database:
#   bench/conversion/run.sh [RECORDS ...]      default 100000 1000000 3000000
# (after a build of the default preset: duvodu, the stand-ins, kv_messages and
# conversion_baseline). For each size it generates the database
# (bench/oldschema-scale's builder), then runs ROUNDS rounds (default 5), each
# a conversion into a fresh SQL Server stand-in through tests/e2e/convert.sh
# under /usr/bin/time (CPU, wall, peak resident set of the largest process:
# duvodu, the stand-in inside it) and the baseline over the converted target,
# the order of the two alternating from round to round. Each round also
# converts the unscaled happy sample first: the fixed start-up cost that the
# per-record figures leave out. A round takes every size in turn, so that the
# per-record figures of two sizes are compared within one round. Every
# figure is the median of the rounds, with the load beside it; wall time on a
# shared machine is noise, the ratios and the per-record figures use CPU time
# (user + sys). Each size is converted into the Oracle stand-in too (as a
# real server answers, tests/e2e/convert.sh --oracle), its CPU printed
# beside the SQL Server one's; ORACLE=0 leaves it out.
#
# Environment: ROUNDS; KV_BENCH_DBS, a folder that keeps the generated
# databases for later runs (path under ~30 characters: the old engine limits
# its paths); KV_STANDIN_PAGE_CACHE_KIB, the stand-in's page cache setting,
# given to the baseline as well (unset: the stand-in's default of 32 MiB;
# 2000 is SQLite's own default, the setting for duvodu's own memory, since
# the stand-in runs inside duvodu's process where a server would not);
# BASELINE_INDEXED=1 adds the baseline that loads into tables whose indexes
# already exist; BASELINE_GATHERED=1 gives the baseline the stand-in's file
# layer (adjacent writes handed to the system as one) instead of SQLite's.
#
# The networked figure: each round also converts with the stand-in's round
# trip set to NETWORK_US microseconds (default 1000; 0 leaves the figure out)
# and loads the same rows through the same driver and setting with
# network_load (each table's rows in arrays of 1,000 and a commit, then the
# indexes), the order of the two alternating from round to round. Their wall
# times and the driver's round trips by kind (KV_STANDIN_ROUND_TRIPS) are
# printed beside each other; the conversion's wall is its whole process, the
# load's from its connect to its disconnect.
#
# The old database read: the engine counts the bytes it reads from the old
# database's files (pages, blocks and headers, TRV_READ_TALLY); each size's
# SQL Server conversions print them against the bytes the files hold.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${KV_BUILD_DIR:-$top/build/default}
baseline=$build/bin/conversion_baseline
netload=$build/bin/network_load
rounds=${ROUNDS:-5}
netus=${NETWORK_US:-1000}
[ -x "$baseline" ] || { echo "run.sh: build conversion_baseline first" >&2; exit 2; }
[ "$netus" = 0 ] || [ -x "$netload" ] || { echo "run.sh: build network_load first (or NETWORK_US=0)" >&2; exit 2; }
[ -f "$build/Languages/Vudurorir.mld" ] || { echo "run.sh: build kv_messages first (duvodu reads its messages from $build/Languages)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is needed (apt-get install time)" >&2; exit 2; }
[ $# -gt 0 ] || set -- 100000 1000000 3000000
cachekib=${KV_STANDIN_PAGE_CACHE_KIB:-32768}
cacheopt=--cache-kib=$cachekib
baselineopts=
[ "${BASELINE_INDEXED:-0}" = 1 ] && baselineopts=--indexed-too
[ "${BASELINE_GATHERED:-0}" = 1 ] && baselineopts="$baselineopts --gathered-writes"

# The reader limits paths to 48 characters: everything goes to a short folder.
dir=$(mktemp -d /tmp/cvXXXXXX)
trap 'rm -rf "$dir"' EXIT
rows=$dir/rows.txt
: > "$rows"

# Generates (or finds in KV_BENCH_DBS) the database of about $1 records
# ("happy": the unscaled sample); prints its folder.
database() {
  if [ -n "${KV_BENCH_DBS:-}" ]; then db=$KV_BENCH_DBS/d$1; else db=$dir/d$1; fi
  if [ ! -f "$db/ulvdb.dbd" ]; then
    rm -rf "$db"
    if [ "$1" = happy ]; then
      made=$(python3 "$top/tests/fixtures/oldschema/build.py" --generate "$db" --sample happy)
    else
      made=$(python3 "$top/tests/fixtures/oldschema/build.py" --generate "$db" --database-only --sample happy --records "$1")
    fi
    echo "$made" | sed -n 's/^happy: \([0-9]*\) records.*/\1/p' > "$db/records.txt"
  fi
  echo "$db"
}

# One conversion of $1 (into the Oracle stand-in with $2 = --oracle): prints "cpu wall peak-KiB".
convert() {
  work=$dir/work-$(basename "$1")${2:+-oracle}
  rm -rf "$work"
  status=0
  rm -f "$dir/tally.txt"
  # shellcheck disable=SC2086
  TRV_READ_TALLY=$dir/tally.txt /usr/bin/time -f '%e %U %S %M' -o "$dir/time.txt" \
    "$top/tests/e2e/convert.sh" ${2:-} "$1/ulvdb" "$work" "/SYS:$1/ulvar.sys" > /dev/null 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "run.sh: duvodu ended with $status over $1; see below" >&2
    tail -20 "$work/run.log" >&2
    exit 1
  fi
  awk '{ printf "%.2f %.2f %d\n", $2 + $3, $1, $4 }' "$dir/time.txt"
}

# The baseline over the target of the last conversion of $1: prints "cpu wall" of
# the load plus the scan, then "cpu" of the indexed-first load plus the scan
# (or -).
base() {
  # shellcheck disable=SC2086
  out=$("$baseline" $cacheopt $baselineopts "$dir/work-$(basename "$1")/data/target.sqlite" "$dir/fresh.sqlite" "$1/ulvdb")
  rm -f "$dir/fresh.sqlite" "$dir/fresh.sqlite-journal"
  echo "$out" | awk '
    /^(load|scan):/ { for (i = 1; i <= NF; ++i) { if ($i == "wall") w += $(i + 1); if ($i == "cpu") c += $(i + 1) } }
    /^scan:/ { for (i = 1; i <= NF; ++i) if ($i == "cpu") s = $(i + 1) }
    /^indexed-first:/ { for (i = 1; i <= NF; ++i) if ($i == "cpu") x = $(i + 1) }
    END { if (x == "") printf "%.2f %.2f -\n", c, w; else printf "%.2f %.2f %.2f\n", c, w, x + s }'
}

# The conversion of $1 with the network: prints its wall; its round trips go
# to $dir/trips-conversion.txt.
netconvert() {
  (
    export KV_STANDIN_ROUND_TRIP_US="$netus" KV_STANDIN_ROUND_TRIPS="$dir/trips-conversion.txt"
    convert "$1"
  ) | cut -d' ' -f2
}

# The direct load of the rows of the last conversion of $1 into a fresh copy
# of the empty target, with the network: prints its wall; its round trips go
# to $dir/trips-load.txt.
netdirect() {
  t=$dir/load-target
  rm -rf "$t"
  mkdir -p "$t/data"
  cp "$build/empty-targets/sqlserver/template.sqlite" "$t/data/target.sqlite"
  cp "$build/empty-targets/sqlserver/template.sequence.sqlite" "$t/data/target.sequence.sqlite"
  printf 'Net-load-%s\n' $$ | "$build/bin/kvstandin-admin" add-login "$t/data" loader > /dev/null
  printf '[SQL Server stand-in]\nDriver=%s\n' "$build/lib/libkvsqlserverstandin.so" > "$t/odbcinst.ini"
  printf '[standin]\nDriver=SQL Server stand-in\nDataDirectory=%s\nDatabase=target\n' "$t/data" > "$t/odbc.ini"
  (
    export ODBCSYSINI="$t" ODBCINI="$t/odbc.ini" KV_STANDIN_ROUND_TRIP_US="$netus" KV_STANDIN_ROUND_TRIPS="$dir/trips-load.txt"
    "$netload" "$dir/work-$(basename "$1")/data/target.sqlite" "$t/data/target.sqlite" "DSN=standin;UID=loader;PWD=Net-load-$$"
  ) | sed -n 's/.*wall \([0-9.]*\) s.*/\1/p'
  rm -rf "$t"
}

# What the last conversion read from the old database's files: "bytes calls"
# (the engine's own count, cumulative over the process: its last line).
tally() { tail -1 "$dir/tally.txt" 2> /dev/null || echo "0 0"; }
# The bytes the old database $1's files hold (the bench's own note aside).
held() { find "$1" -type f ! -name records.txt -printf '%s\n' | awk '{ t += $1 } END { print t + 0 }'; }

# The round trips of a counts file: "kind n, ...; all N" over the kinds that occur.
trips() { awk '$2 > 0 { t += $2; printf "%s%s %s", (n++ ? ", " : ""), $1, $2 } END { printf "; all %d\n", t }' "$1"; }
total() { awk '{ t += $2 } END { print t + 0 }' "$1"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

happy=$(database happy)
for asked in "$@"; do database "$asked" > /dev/null; : > "$dir/r-$asked.txt"; done

# Every round converts the start-up sample and then each size in turn, so
# that the sizes are compared over the same minutes: this machine's speed
# drifts by half within a quarter of an hour.
i=0
while [ $i -lt "$rounds" ]; do
  s=$(convert "$happy" | cut -d' ' -f1)
  echo "$s" >> "$dir/startup.txt"
  for asked in "$@"; do
    db=$(database "$asked")
    records=$(cat "$db/records.txt")
    l1=$(load)
    # Even rounds convert first; odd rounds run the baseline first, over the
    # previous round's target (every conversion writes the same rows).
    if [ $((i % 2)) -eq 0 ]; then
      c=$(convert "$db")
      t=$(tally)
      b=$(base "$db")
    else
      b=$(base "$db")
      c=$(convert "$db")
      t=$(tally)
    fi
    echo "$t" >> "$dir/read-$asked.txt"
    o=-
    [ "${ORACLE:-1}" = 0 ] || o=$(convert "$db" --oracle | cut -d' ' -f1)
    l2=$(load)
    echo "$c $b $l1 $l2 $s $o" >> "$dir/r-$asked.txt"
    if [ "$netus" != 0 ]; then
      if [ $((i % 2)) -eq 0 ]; then
        nc=$(netconvert "$db")
        nd=$(netdirect "$db")
      else
        nd=$(netdirect "$db")
        nc=$(netconvert "$db")
      fi
      echo "$nc $nd $(total "$dir/trips-conversion.txt") $(total "$dir/trips-load.txt")" >> "$dir/n-$asked.txt"
      trips "$dir/trips-conversion.txt" > "$dir/kinds-conversion-$asked.txt"
      trips "$dir/trips-load.txt" > "$dir/kinds-load-$asked.txt"
      echo "$records records, round $((i + 1)), $netus us per round trip: conversion wall $nc s, $(cat "$dir/kinds-conversion-$asked.txt"); direct load wall $nd s, $(cat "$dir/kinds-load-$asked.txt")"
    fi
    echo "$records records, round $((i + 1)): conversion cpu $(echo "$c" | cut -d' ' -f1) s (wall $(echo "$c" | cut -d' ' -f2) s, peak $(echo "$c" | cut -d' ' -f3) KiB, old database read $(echo "$t" | cut -d' ' -f1) bytes in $(echo "$t" | cut -d' ' -f2) calls); Oracle conversion cpu $o s; baseline cpu $(echo "$b" | cut -d' ' -f1) s, indexed-first load and scan cpu $(echo "$b" | cut -d' ' -f3); start-up cpu $s s; load $l1 to $l2"
  done
  i=$((i + 1))
done
startup=$(median < "$dir/startup.txt")
echo "start-up (unscaled happy sample), median cpu of $rounds: $startup s"

first=
for asked in "$@"; do
  records=$(cat "$(database "$asked")/records.txt")
  r=$dir/r-$asked.txt
  col() { cut -d' ' -f"$1" "$r" | median; }
  ratio=$(awk '{ print $1 / $4 }' "$r" | median)
  ratio2=$(awk '$6 != "-" { print $1 / $6 } END { if (NR == 0) print "-" }' "$r" | median)
  [ "${BASELINE_INDEXED:-0}" = 1 ] || ratio2=-
  lmin=$(cut -d' ' -f7,8 "$r" | tr ' ' '\n' | sort -n | head -1)
  lmax=$(cut -d' ' -f7,8 "$r" | tr ' ' '\n' | sort -n | tail -1)
  # CPU per record above the round's own start-up, each round against the
  # first size's in the same round.
  awk -v n="$records" '{ print ($1 - $9) / n * 1e6 }' "$r" > "$dir/per-$asked.txt"
  [ -n "$first" ] || first=$asked
  vs=$(paste "$dir/per-$asked.txt" "$dir/per-$first.txt" | awk '{ print $1 / $2 }' | median)
  oracle=$(awk '$10 != "-" { print $10 }' "$r" | median)
  oratio=$(awk '$10 != "-" { print $10 / $1 }' "$r" | median)
  [ "${ORACLE:-1}" = 0 ] && oracle=- && oratio=-
  echo "$records $(col 1) $(col 2) $(col 3) $(col 4) $(col 5) $ratio $ratio2 $lmin $lmax $(median < "$dir/per-$asked.txt") $vs $oracle $oratio" >> "$rows"
done

echo
echo "median of $rounds rounds; stand-in and baseline page cache: $cachekib KiB; start-up $startup s cpu"
awk '
  BEGIN {
    print "| records | conversion cpu s (wall) | Oracle conversion cpu s | Oracle / SQL Server (cpu, same round) | baseline cpu s (wall) | conversion / baseline (cpu) | conversion / indexed-first baseline | peak RSS | bytes per record | cpu per record above start-up | vs first size, same round | load |"
    print "|---|---|---|---|---|---|---|---|---|---|---|---|"
  }
  {
    n = $1; per = $11
    rss = $4 * 1024; limit = 64 * n + 50 * 1048576
    printf "| %d | %.1f (%.1f) | %s | %.4s | %.1f (%.1f) | %.2f | %.4s | %.0f MiB (goal %.0f MiB) | %.0f | %.2f us | %.2f | %s-%s |\n", n, $2, $3, $13, $14, $5, $6, $7, $8, rss / 1048576, limit / 1048576, rss / n, per, $12, $9, $10
  }' "$rows"

echo
echo "the old database's files read by the SQL Server conversions (the engine's count), median of $rounds rounds"
echo "| records | files hold | bytes read | read calls | read / held (goal at most 1.5) |"
echo "|---|---|---|---|---|"
for asked in "$@"; do
  db=$(database "$asked")
  h=$(held "$db")
  rb=$(cut -d' ' -f1 "$dir/read-$asked.txt" | median)
  rc=$(cut -d' ' -f2 "$dir/read-$asked.txt" | median)
  awk -v n="$(cat "$db/records.txt")" -v h="$h" -v b="$rb" -v c="$rc" 'BEGIN { printf "| %d | %.1f MB | %.1f MB | %d | %.2f |\n", n, h / 1e6, b / 1e6, c, b / h }'
done

[ "$netus" != 0 ] || exit 0
echo
echo "networked, $netus us per round trip, median of $rounds alternating rounds (walls; round trips of the last round by kind)"
echo "| records | conversion wall s | direct load wall s | wall ratio | conversion round trips | direct load round trips | round-trip ratio |"
echo "|---|---|---|---|---|---|---|"
for asked in "$@"; do
  records=$(cat "$(database "$asked")/records.txt")
  n=$dir/n-$asked.txt
  cw=$(cut -d' ' -f1 "$n" | median)
  dw=$(cut -d' ' -f2 "$n" | median)
  wr=$(awk '{ print $1 / $2 }' "$n" | median)
  tr=$(awk '{ print $3 / $4 }' "$n" | median)
  printf '| %d | %.1f | %.1f | %.2f | %s | %s | %.2f |\n' "$records" "$cw" "$dw" "$wr" "$(cat "$dir/kinds-conversion-$asked.txt")" "$(cat "$dir/kinds-load-$asked.txt")" "$tr"
done
