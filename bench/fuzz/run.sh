#!/usr/bin/env bash
# Builds one fuzz target with clang and libFuzzer (the "fuzz" preset) and runs
# it for SECONDS over a seed corpus made by the generators, kept in
# build/fuzz/corpus/TARGET between runs. Findings land in build/fuzz/findings/.
#   bench/fuzz/run.sh TARGET SECONDS [libFuzzer options...]
# Targets: engine_walk records_dump message_dictionary registry_export configuration_file
#          sysparam_file hash_file execpoint_file uomtable_file itemconv_file
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,8p' "$0"; exit 2; }
target=$1 seconds=$2
shift 2
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_$target" kv_messages -j "$(nproc)" >/dev/null
corpus=build/fuzz/corpus/$target
findings=build/fuzz/findings/$target
mkdir -p "$corpus" "$findings"
if [ -z "$(ls -A "$corpus")" ]; then
  python3 bench/fuzz/seeds.py "$target" "$corpus" build/fuzz/Languages
fi
kept=bench/fuzz/corpus/$target
[ -d "$kept" ] || kept=
exec "build/fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$corpus" $kept
