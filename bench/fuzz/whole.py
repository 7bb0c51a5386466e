#!/usr/bin/env python3
"""Differential fuzzing of the whole conversion: byte-mutated copies of the
happy sample's dictionary, data and key files, each converted by duvodu
under a time limit, each run classed against the unmutated run:

  refused    non-zero exit with a message;
  same       exit 0, the target equal to the unmutated run's;
  explained  exit 0, the target differs, and legacydump of the mutated
             database prints different field values (the bytes changed a
             value, which the conversion carried over), or legacywalk prints
             different record data (a float that the dump's text rounds; a
             value next to damage in a set the conversion does not read,
             which ends the dump).

Anything else is a finding: a hang, a crash or a non-zero exit without a
message, a sanitizer report, an old file changed, or exit 0 with a target
that differs where legacydump prints the same values. Each finding is kept
as a corpus entry (whole-corpus/NAME.json: the mutation as concrete byte
operations, and its one-line repro).

    whole.py [--build DIR] [--runs N] [--jobs J] [--seed S] [--limit SECONDS] [--keep DIR]
    whole.py [--build DIR] --replay ENTRY.json|FOLDER ...

--replay runs corpus entries (the suite replays whole-corpus/) and ends 1
when one of them is a finding again. Standard library only.
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
OLDSCHEMA = os.path.join(TOP, "tests", "fixtures", "oldschema", "build.py")
CONVERT = os.path.join(TOP, "tests", "e2e", "convert.sh")
sys.path.insert(0, os.path.dirname(CONVERT))
from conversion_logs import conversion_logs  # noqa: E402
CORPUS = os.path.join(HERE, "whole-corpus")
MESSAGES = ("SYS ERR", "Error", "error", "Unable", "Invalid", "invalid", "refused", "not ")
REPORTS = ("Sanitizer", "runtime error:")


def old_files(folder):
    """The files a mutation may touch: the dictionary, data and key files."""
    names = sorted(os.listdir(folder))
    return [n for n in names if n.endswith(".dbd") or n[-4:-2] in (".d", ".k") and n[-2:].isdigit()]


def mutation(rng, folder):
    """One mutation of one file, as concrete operations."""
    name = rng.choice(old_files(folder))
    size = os.path.getsize(os.path.join(folder, name))
    kind = rng.choice(("flip", "flip", "flip", "bytes", "cut", "copy"))
    if size == 0:
        kind = "cut"
    if kind == "flip":  # one to three bits
        mask = 0
        for _ in range(rng.randint(1, 3)):
            mask |= 1 << rng.randrange(8)
        return {"file": name, "op": "xor", "at": rng.randrange(size), "mask": mask}
    if kind == "bytes":  # a few bytes replaced by random ones
        at = rng.randrange(size)
        n = min(rng.choice((1, 2, 4)), size - at)
        return {"file": name, "op": "write", "at": at, "data": [rng.randrange(256) for _ in range(n)]}
    if kind == "cut":
        return {"file": name, "op": "cut", "size": rng.randrange(size + 1) if rng.random() < 0.5 else
                max(0, size - rng.randint(1, 64))}
    n = rng.randint(1, min(64, size))
    return {"file": name, "op": "copy", "from": rng.randrange(size - n + 1), "to": rng.randrange(size - n + 1),
            "length": n}


def apply(m, folder):
    path = os.path.join(folder, m["file"])
    with open(path, "rb") as f:
        b = bytearray(f.read())
    if m["op"] == "xor":
        b[m["at"]] ^= m["mask"]
    elif m["op"] == "write":
        b[m["at"]:m["at"] + len(m["data"])] = bytes(m["data"])
    elif m["op"] == "cut":
        del b[m["size"]:]
    elif m["op"] == "copy":
        b[m["to"]:m["to"] + m["length"]] = b[m["from"]:m["from"] + m["length"]]
    with open(path, "wb") as f:
        f.write(b)


def state(folder):
    out = {}
    for n in sorted(os.listdir(folder)):
        p = os.path.join(folder, n)
        with open(p, "rb") as f:
            out[n] = (f.read(), os.stat(p).st_mtime_ns)
    return out


def target_rows(work):
    """Every table of the target: its columns and its rows."""
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(work, "data", "target.sqlite"), uri=True)
    db.text_factory = bytes  # texts as stored, whatever their code page
    try:
        tables = [r[0].decode() for r in db.execute("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
        out = {}
        for t in tables:
            quoted = '"%s"' % t.replace('"', '""')
            cols = [r[1].decode() for r in db.execute("PRAGMA table_info(%s)" % quoted)]
            out[t] = (cols, db.execute("SELECT * FROM %s" % quoted).fetchall())
        return out
    finally:
        db.close()


def masked(rows, mask):
    """The rows as sorted texts, without the columns named in mask."""
    out = {}
    for t, (cols, rs) in rows.items():
        keep = [i for i, c in enumerate(cols) if c not in mask]
        out[t] = sorted(repr(tuple(r[i] for i in keep)) for r in rs)
    return out


# Columns the conversion fills with the time of the run.
RUN_TIMES = {"CREATIONDATE", "MODIFICATIONDATE"}


def differing_columns(a, b):
    """The names of the columns whose values differ between two clean runs,
    in any table (a time of the run may fall in the same minute twice)."""
    mask = set(RUN_TIMES)
    for t, (cols, ra) in a.items():
        rb = b.get(t, (cols, []))[1]
        for i, c in enumerate(cols):
            if sorted(repr(r[i]) for r in ra) != sorted(repr(r[i]) for r in rb):
                mask.add(c)
    return mask


class Harness:
    def __init__(self, build, limit, tmp):
        self.build = build
        self.limit = limit
        self.tmp = tmp
        self.happy = os.path.join(tmp, "h")
        subprocess.run([sys.executable, OLDSCHEMA, "--generate", self.happy, "--sample", "happy"], check=True,
                       capture_output=True)
        for extra in ("manifest.json", "expected-walk.txt"):
            os.remove(os.path.join(self.happy, extra))
        self.counter = 0
        self.lock = threading.Lock()
        code, out, rows = self.convert(self.happy, os.path.join(tmp, "base1"))
        if code != 0:
            raise SystemExit("the unmutated run ended %s:\n%s" % (code, out[-2000:]))
        _, _, again = self.convert(self.happy, os.path.join(tmp, "base2"))
        self.mask = differing_columns(rows, again)
        self.base = masked(rows, self.mask)
        self.dump = self.legacydump(self.happy)[1]
        self.records = self.record_data(self.happy)

    def convert(self, folder, work):
        env = dict(os.environ, KV_BUILD_DIR=self.build)
        argv = ["/usr/bin/timeout", "-s", "KILL", str(self.limit), "/bin/sh", CONVERT, os.path.join(folder, "ulvdb"),
                work]
        p = subprocess.run(argv, capture_output=True, env=env, stdin=subprocess.DEVNULL, cwd=self.tmp)
        out = p.stdout.decode("latin-1") + p.stderr.decode("latin-1") + conversion_logs(work)
        rows = target_rows(work) if p.returncode == 0 else None
        return p.returncode, out, rows

    def legacydump(self, folder):
        try:
            p = subprocess.run([os.path.join(self.build, "bin", "legacydump"), os.path.join(folder, "ulvdb")],
                               capture_output=True, timeout=self.limit, stdin=subprocess.DEVNULL, cwd=self.tmp)
            return p.returncode, p.stdout
        except subprocess.TimeoutExpired:
            return "hang", b""

    def record_data(self, folder):
        """legacywalk's record section: every live record's data bytes."""
        try:
            p = subprocess.run([os.path.join(self.build, "bin", "legacywalk"), os.path.join(folder, "ulvdb")],
                               capture_output=True, timeout=self.limit, stdin=subprocess.DEVNULL, cwd=self.tmp)
        except subprocess.TimeoutExpired:
            return None
        # The walk streams records, then keys and sets: damage in a set that
        # ends it leaves the records' section whole.
        if b"\nkey " not in p.stdout:
            return None
        return p.stdout.split(b"\nkey ", 1)[0]

    def run(self, m):
        """The class of one mutated run and a note on it."""
        with self.lock:
            self.counter += 1
            n = self.counter
        folder = os.path.join(self.tmp, "m%d" % n)
        work = os.path.join(self.tmp, "w%d" % n)
        shutil.copytree(self.happy, folder)
        try:
            apply(m, folder)
            before = state(folder)
            code, out, rows = self.convert(folder, work)
            after = state(folder)
            if any(r in out for r in REPORTS):
                return "finding", "sanitizer report"
            if {k: v for k, v in after.items() if k in before} != before:
                return "finding", "an old file changed"
            if code in (124, 137, -9):
                return "hang", "no end within %d s" % self.limit
            if code != 0:
                if code < 0 or not any(w in out for w in MESSAGES):
                    return "finding", "exit %s without a message" % code
                return "refused", "exit %d" % code
            if masked(rows, self.mask) == self.base:
                return "same", ""
            dcode, dump = self.legacydump(folder)
            if dcode == 0 and dump != self.dump:
                return "explained", ""
            records = self.record_data(folder)
            if records is not None and records != self.records:
                return "explained", "record data" if dcode == 0 else "record data; legacydump ends %s" % dcode
            return "finding", "exit 0, a different target, legacydump %s" % (
                "prints the same values" if dcode == 0 else "ends %s" % dcode)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(work, ignore_errors=True)


def keep(m, cls, note, corpus):
    os.makedirs(corpus, exist_ok=True)
    name = "%s-%s-%08x" % (m["file"].replace(".", "-"), m["op"], zlib.crc32(json.dumps(m, sort_keys=True).encode()))
    path = os.path.join(corpus, name + ".json")
    entry = dict(m, finding=note, repro="bench/fuzz/whole.py --replay bench/fuzz/whole-corpus/%s.json" % name)
    with open(path, "w") as f:
        json.dump(entry, f, sort_keys=True)
        f.write("\n")
    return path


def entries(paths):
    for p in paths:
        if os.path.isdir(p):
            for n in sorted(os.listdir(p)):
                if n.endswith(".json"):
                    yield os.path.join(p, n)
        else:
            yield p


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(TOP, "build", "default"))
    ap.add_argument("--runs", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--limit", type=int, default=120)
    ap.add_argument("--keep", default=CORPUS, help="where findings go")
    ap.add_argument("--replay", nargs="+")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    with tempfile.TemporaryDirectory(prefix="wf", dir="/tmp") as tmp:
        h = Harness(build, a.limit, tmp)
        if a.replay:
            bad = 0
            for path in entries(a.replay):
                with open(path) as f:
                    m = {k: v for k, v in json.load(f).items() if k not in ("finding", "repro")}
                cls, note = h.run(m)
                print("%s: %s %s" % (os.path.basename(path), cls, note), flush=True)
                bad += cls in ("finding", "hang")
            return 1 if bad else 0
        rng = random.Random(a.seed)
        ms = [mutation(rng, h.happy) for _ in range(a.runs)]
        counts = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            for i, (m, (cls, note)) in enumerate(zip(ms, pool.map(h.run, ms))):
                counts[cls] = counts.get(cls, 0) + 1
                if cls in ("finding", "hang"):
                    print("%s: %s %s -> %s" % (cls, json.dumps(m), note, keep(m, cls, note, a.keep)), flush=True)
                if (i + 1) % 100 == 0:
                    print("%d runs: %s" % (i + 1, counts), flush=True)
        print("runs %d seed %d: %s" % (a.runs, a.seed, counts), flush=True)
        return 1 if counts.get("finding", 0) or counts.get("hang", 0) else 0


if __name__ == "__main__":
    sys.exit(main())
