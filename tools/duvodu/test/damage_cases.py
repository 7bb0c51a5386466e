#!/usr/bin/env python3
"""Damage the reader meets in an old database: copies of the happy sample,
each with one small patch (a key file cut short or with a damaged root, a
pointer to a record of another type, a deleted slot its set still lists, a
text chain that reaches a record of another type, a missing data file, a
header that counts fewer slots than sets list, a file cut inside a slot).
legacywalk, legacydump and duvodu each end non-zero, in bounded time, with a
message naming the file and the address; the old files keep their bytes.

    damage_cases.py BUILD_DIR [CASE...]
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
OLDSCHEMA = os.path.join(TOP, "tests", "fixtures", "oldschema", "build.py")
CONVERT = os.path.join(TOP, "tests", "e2e", "convert.sh")
sys.path.insert(0, os.path.dirname(CONVERT))
from conversion_logs import conversion_logs  # noqa: E402
LIMIT = 300  # seconds a run may take before it counts as a hang


class Dictionary:
    """The engine dictionary (.dbd) tables the patches need."""

    def __init__(self, path):
        with open(path, "rb") as f:
            b = f.read()
        nf, nr, nfld, ns, nm = struct.unpack_from("<5h", b, 8)
        at = 22
        self.files = []
        for i in range(nf):
            name = b[at:at + 48].split(b"\0")[0].decode("latin-1")
            per_page, slot_size, page_size = struct.unpack_from("<3h", b, at + 52)
            self.files.append({"name": name, "per_page": per_page, "slot_size": slot_size, "page_size": page_size})
            at += 60
        self.records = []
        for i in range(nr):
            file, slot_length, data_offset, first_field, count, flags = struct.unpack_from("<6h", b, at)
            self.records.append({"file": file, "data_offset": data_offset})
            at += 12
        at += 20 * nfld
        self.sets = []
        for i in range(ns):
            order, owner, ptr, first, count, flags = struct.unpack_from("<6h", b, at)
            self.sets.append({"owner": owner, "ptr": ptr, "first": first, "count": count})
            at += 12
        self.members = []
        for i in range(nm):
            record, ptr, first_sort, sorts = struct.unpack_from("<4h", b, at)
            self.members.append({"record": record, "ptr": ptr})
            at += 8

    def slot_offset(self, file, slot):
        f = self.files[file]
        page = (slot - 1) // f["per_page"] + 1
        return page * f["page_size"] + 4 + ((slot - 1) % f["per_page"]) * f["slot_size"]

    def member_ptr(self, set_number, record_type):
        s = self.sets[set_number - 20000]
        for m in self.members[s["first"]:s["first"] + s["count"]]:
            if m["record"] == record_type - 10000:
                return m["ptr"]
        raise KeyError((set_number, record_type))


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def patch(folder, name, at, new):
    path = os.path.join(folder, name)
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(new)


def address_text(dba):
    return "[%d:%d]" % (dba >> 24, dba & 0xFFFFFF)


def dba(file, slot):
    return (file << 24) | slot


# Each case patches a copy of happy and names what every message must hold.
def cut_key(size_of):
    def apply(db, d, folder):
        path = os.path.join(folder, "ulvdb.k01")
        with open(path, "r+b") as f:
            f.truncate(size_of(d))
        return ["ulvdb.k01", "page 1"]
    return apply


def key_file_page(d):
    for f in d.files:
        if f["name"] == "ulvdb.k01":
            return f["page_size"]
    raise KeyError("ulvdb.k01")


def root_of_another_key(db, d, folder):
    # The root's only entry of the system record's key gets a key number that
    # this key file keeps no key for.
    page = key_file_page(d)
    patch(folder, "ulvdb.k01", page + 6 + 4, struct.pack("<h", 7))
    return ["ulvdb.k01", "page 1"]


def down_time(d, folder):
    """The file, slot and slot offset of the first down time (DBART) in a set."""
    file = d.records[20]["file"]
    with open(os.path.join(folder, d.files[file]["name"]), "rb") as f:
        data = f.read()
    ptr = d.member_ptr(20017, 10020)
    for slot in range(1, 1000):
        at = d.slot_offset(file, slot)
        if at + 2 > len(data):
            break
        if struct.unpack_from("<h", data, at)[0] == 20 and u32(data, at + ptr) != 0:
            return file, slot, at, ptr
    raise KeyError("no connected DBART")


def owner_of_type(pick):
    def apply(db, d, folder):
        file, slot, at, ptr = down_time(d, folder)
        patch(folder, d.files[file]["name"], at + ptr, struct.pack("<I", pick(d, file, slot)))
        return [d.files[file]["name"], address_text(dba(file, slot))]
    return apply


def deleted_member(db, d, folder):
    file, slot, at, ptr = down_time(d, folder)
    patch(folder, d.files[file]["name"], at, struct.pack("<h", ~20))
    return [d.files[file]["name"], address_text(dba(file, slot))]


def text_of_wrong_type(db, d, folder):
    # The first record with a note: its text field now names the system record.
    import json
    with open(os.path.join(folder, "manifest.json")) as f:
        manifest = json.load(f)
    for rt in manifest["record_types"]:
        texts = [f for f in rt["fields"] if f["type"] == 9]
        for rec in rt["records"] if texts else []:
            file, slot = (int(x) for x in rec.split(":"))
            at = d.slot_offset(file, slot) + d.records[rt["number"] - 10000]["data_offset"] + texts[0]["offset"]
            with open(os.path.join(folder, d.files[file]["name"]), "rb") as f:
                f.seek(at)
                chain = u32(f.read(4), 0)
            if chain != 0:
                patch(folder, d.files[file]["name"], at, struct.pack("<I", dba(1, 1)))
                return [d.files[1]["name"], "[1:1]"]
    raise KeyError("no note")


def missing_data_file(db, d, folder):
    file = d.records[20]["file"]
    os.remove(os.path.join(folder, d.files[file]["name"]))
    return [d.files[file]["name"]]


def lowered_next(name, next_slot):
    # The header of a data file counts fewer slots than its owners' sets
    # still list: the first record read that names a lost slot is refused,
    # naming the link (which lost slot depends on the reader's order).
    def apply(db, d, folder):
        patch(folder, name, 4, struct.pack("<i", next_slot))
        file = [f["name"] for f in d.files].index(name)
        return [name + ", record [%d:" % file]
    return apply


def cut_data(name, size, first_cut):
    def apply(db, d, folder):
        with open(os.path.join(folder, name), "r+b") as f:
            f.truncate(size)
        file = [f["name"] for f in d.files].index(name)
        return [name, address_text(dba(file, first_cut))]
    return apply


# legacywalk walks the engine's records, keys and sets: text chains belong
# to the record layer, which legacydump and duvodu read through.
ENGINE_BLIND = {"text-wrong-type"}

CASES = [
    ("key-header-page", cut_key(key_file_page)),
    ("key-empty", cut_key(lambda d: 0)),
    ("key-root-entry", root_of_another_key),
    ("owner-other-type", owner_of_type(lambda d, file, slot: dba(1, 1))),
    ("owner-own-type", owner_of_type(lambda d, file, slot: dba(file, slot))),
    ("deleted-member", deleted_member),
    ("text-wrong-type", text_of_wrong_type),
    ("data-file-missing", missing_data_file),
    ("next-slot-lowered", lowered_next("ulvdb.d20", 1)),
    ("data-cut-in-slot", cut_data("ulvdb.d52", 3286, 23)),
]


def snapshot(folder):
    state = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            st = os.stat(os.path.join(folder, name))
            state[name] = (f.read(), st.st_mtime_ns)
    return state


def run(argv, cwd, env=None):
    try:
        p = subprocess.run(argv, cwd=cwd, capture_output=True, timeout=LIMIT, env=env, stdin=subprocess.DEVNULL)
        return p.returncode, p.stdout.decode("latin-1", "replace") + p.stderr.decode("latin-1", "replace")
    except subprocess.TimeoutExpired:
        return "hang", ""


def main():
    build = os.path.abspath(sys.argv[1])
    only = set(sys.argv[2:])
    failures = []
    with tempfile.TemporaryDirectory(prefix="dg", dir="/tmp") as tmp:
        happy = os.path.join(tmp, "h")
        subprocess.run([sys.executable, OLDSCHEMA, "--generate", happy, "--sample", "happy"], check=True,
                       capture_output=True)
        d = Dictionary(os.path.join(happy, "ulvdb.dbd"))
        for i, (name, apply) in enumerate(CASES):
            if only and name not in only:
                continue
            folder = os.path.join(tmp, "c%d" % i)
            shutil.copytree(happy, folder)
            wanted = apply(None, d, folder)
            before = snapshot(folder)
            schema = os.path.join(folder, "ulvdb")
            work = os.path.join(tmp, "w%d" % i)
            env = dict(os.environ, KV_BUILD_DIR=build)
            runs = {}
            if name not in ENGINE_BLIND:
                runs["legacywalk"] = run([os.path.join(build, "bin", "legacywalk"), schema], tmp)
            runs["legacydump"] = run([os.path.join(build, "bin", "legacydump"), schema], tmp)
            runs["duvodu"] = run(["/bin/sh", CONVERT, schema, work], tmp, env)
            for tool, (code, out) in runs.items():
                if tool == "duvodu" and code != "hang":
                    out += conversion_logs(work)
                missing = [w for w in wanted if w not in out]
                if code == "hang" or code == 0 or missing:
                    failures.append("%s / %s: exit %s, missing %s\n%s" % (name, tool, code, missing, out[-1500:]))
                else:
                    print("ok %s / %s: exit %s" % (name, tool, code))
            if snapshot(folder) != before:
                failures.append("%s: the old database changed" % name)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
