#!/usr/bin/env python3
"""Throughput of the old-database generator on a scaled database.

  legacygen_scale.py [RECORDS] [--keep]

Builds RECORDS member records (default 1,000,000) with one owner per hundred, a
unique and a duplicates-allowed key in one key file and an owner/member set,
into a fresh /tmp folder, and prints the time of each phase and the sizes.
"""
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
for cand in (os.environ.get("LEGACYGEN_DIR", ""), "@LEGACYGEN_DIR@",
             os.path.join(HERE, "..", "..", "tests", "fixtures", "legacygen")):
    if cand and os.path.exists(os.path.join(cand, "legacygen.py")):
        sys.path.insert(0, cand)
        break
import legacygen          # noqa: E402


def description(n):
    owners = max(1, n // 100)
    data = [{"type": "OWN", "id": f"o{k}", "values": {"COD": f"own{k:06d}"}}
            for k in range(owners)]
    data += [{"type": "REC", "values": {"NUM": k, "GRP": k % 97, "NAM": f"name{k:07d}"},
              "owners": {"OWNREC": f"o{k % owners}"}} for k in range(n)]
    return {
        "name": "scale",
        "files": [{"name": "scale.d01", "type": "d", "page_size": 4096},
                  {"name": "scale.d02", "type": "d", "page_size": 4096},
                  {"name": "scale.k01", "type": "k", "page_size": 4096}],
        "records": [
            {"name": "ZZ", "file": 0},
            {"name": "OWN", "file": 0, "fields": [
                {"name": "COD", "type": "string", "size": 10, "key": "u", "key_file": 2}]},
            {"name": "REC", "file": 1, "fields": [
                {"name": "NUM", "type": "long", "key": "u", "key_file": 2},
                {"name": "GRP", "type": "int", "key": "d", "key_file": 2},
                {"name": "NAM", "type": "string", "size": 12}]}],
        "sets": [{"name": ["OWN", "REC"], "owner": "OWN", "order": "l",
                  "members": [{"record": "REC"}]}],
        "data": data,
    }


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    n = int(args[0]) if args else 1_000_000
    t0 = time.time()
    d = description(n)
    t1 = time.time()
    db, built = legacygen.generate(d)
    t2 = time.time()
    out = tempfile.mkdtemp(prefix="lgs", dir="/tmp")
    legacygen.write(db, built, out)
    t3 = time.time()
    size = sum(os.path.getsize(os.path.join(out, f)) for f in os.listdir(out))
    print(f"records {n}: description {t1 - t0:.1f} s, build {t2 - t1:.1f} s, "
          f"write {t3 - t2:.1f} s, total {t3 - t0:.1f} s, {size / 1e6:.0f} MB in {out}")
    if "--keep" not in sys.argv:
        shutil.rmtree(out)


if __name__ == "__main__":
    main()
