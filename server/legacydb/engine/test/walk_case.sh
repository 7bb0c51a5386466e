#!/bin/sh
# Walks one case of the old-database generator with legacywalk.
#   walk_case.sh <legacywalk> <python3> <prepared cases folder> <case>
# The case is copied from the build's prepared cases into a short temporary
# folder (the reader limits paths to 48 characters).
# A case with expected-walk.txt must print exactly that, forwards, and its
# reverse key by key when walked backwards; a fault case whose manifest
# names a status must fail with that status and its text. Either way the database files stay
# byte-identical with their modification times, and the activity file ends
# with no user.
walk=$(realpath "$1") python=$2 cases=$3 case=$4
[ -d "$cases/$case" ] || { echo "no prepared case $cases/$case"; exit 1; }
root=$(mktemp -d /tmp/lwXXXXXX) || exit 1
trap 'rm -rf "$root"' EXIT
bad=0
fail() { echo "FAIL $case: $*"; bad=1; }

# Per key section, the entry lines reversed: what a backward walk prints.
reverse_keys() {
  awk '/^key /{flush(); print; inkey=1; next}
       /^[^ ]/{flush(); inkey=0; print; next}
       inkey{buf[n++]=$0; next} {print}
       function flush(){ while(n>0) print buf[--n]; n=0 }
       END{flush()}' "$1"
}

dir=$root/c
cp -R "$cases/$case" "$dir" || exit 1
dbd=$(ls "$dir"/*.dbd | head -1)
db=${dbd%.dbd}
# Everything but the activity file and the walk's own files.
(cd "$dir" && find . -type f ! -name torvel.taf ! -name expected-walk.txt ! -name manifest.json \
   -exec stat -c '%n %s %Y' {} \; -exec sha256sum {} \; | sort) > "$root/before"
export DBTAF="$dir/" CTBPATH="$dir/"
if [ -f "$dir/expected-walk.txt" ]; then
  if ! (cd "$dir" && "$walk" "$db") > "$root/out" 2> "$root/err"; then
    fail "walk failed: $(cat "$root/err")"
  elif ! cmp -s "$root/out" "$dir/expected-walk.txt"; then
    fail "output differs"; diff "$dir/expected-walk.txt" "$root/out" | head -20
  fi
  reverse_keys "$dir/expected-walk.txt" > "$root/back.expected"
  (cd "$dir" && "$walk" --keys-backward "$db") > "$root/back" 2>&1 || fail "backward walk failed"
  cmp -s "$root/back" "$root/back.expected" || { fail "backward key walk differs"; diff "$root/back.expected" "$root/back" | head -10; }
else
  # The engine's own faults name the status; faults of the older
  # product's dictionary leave the engine's walk intact.
  status=$("$python" -c 'import json,sys; f = json.load(open(sys.argv[1])).get("fault", {}); print(f.get("status", f.get("open", "")))' "$dir/manifest.json")
  (cd "$dir" && "$walk" "$db") > "$root/out" 2> "$root/err"
  rc=$?
  if [ -n "$status" ]; then
    [ $rc -eq 1 ] || fail "exit code $rc, expected 1"
    grep -Eq "^legacywalk: status $status: .+" "$root/err" || fail "no status $status and text: $(cat "$root/err")"
  else
    [ $rc -eq 0 ] || fail "engine walk failed on a fault of the other dictionary: $(cat "$root/err")"
  fi
fi
(cd "$dir" && find . -type f ! -name torvel.taf ! -name expected-walk.txt ! -name manifest.json \
   -exec stat -c '%n %s %Y' {} \; -exec sha256sum {} \; | sort) > "$root/after"
cmp -s "$root/before" "$root/after" || fail "database files changed"
if [ -f "$dir/torvel.taf" ]; then
  users=$(od -An -t d2 -j 2 -N 2 "$dir/torvel.taf" | tr -d ' ')
  [ "$users" = 0 ] || fail "activity file left with $users users"
fi
[ $bad -eq 0 ] && echo "ok $case"
exit $bad
