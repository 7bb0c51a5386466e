#!/usr/bin/env bash
# Checks the sources' format, then builds the tool set with the default and the
# sanitizer presets and runs the whole test suite under each. Exits non-zero
# when anything fails; a format fault does not stop the builds and tests.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh || exit 1

# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, when set, limit the
# build's and the tests' jobs (a shared machine); else every core.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
status=0
summary=()

echo "== format"
if bash scripts/check-format.sh; then
  summary+=("format: clean")
else
  status=1
  summary+=("format: sources differ from .clang-format")
fi

for preset in default asan; do
  echo "== $preset: configure and build"
  if ! cmake --preset "$preset" -DKV_WERROR=ON >/dev/null; then status=1; summary+=("$preset: configure failed"); continue; fi
  if ! cmake --build --preset "$preset" -j "$build_jobs"; then status=1; summary+=("$preset: build failed"); continue; fi
  echo "== $preset: tests"
  log=$(mktemp)
  ctest --preset "$preset" -j "$test_jobs" </dev/null 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || status=1
  summary+=("$preset: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
  rm -f "$log"
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
