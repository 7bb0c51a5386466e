#!/usr/bin/env python3
"""Runs legacydump over every case of the old-database generator whose records
can be read and compares its output with what the case's manifest.json says,
written in the typed forms the record layer shows. A case whose dictionary or
open is damaged must end with exit code 1 and its fatal report.

    dump_cases.py <legacydump> <generator folder> <prepared cases folder>

The cases come from the build's prepared copies (legacygen.py --all), each
copied into a short temporary folder (the reader limits paths to 48
characters).
"""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile

dump, gen_dir, prepared = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
sys.path.insert(0, gen_dir)
from lgen import cases  # noqa: E402  (the case descriptions: named values and their labels)

UNITS = [(1, "Second(s)"), (60, "Minute(s)"), (3600, "Hour(s)"), (86400, "Day(s)"), (604800, "Week(s)")]


def esc(text):
    out = []
    for b in text.encode("latin-1"):
        if b == 0x5C:
            out.append("\\\\")
        elif b == 0x0A:
            out.append("\\n")
        elif b < 32 or b >= 127:
            out.append("\\x%02x" % b)
        else:
            out.append(chr(b))
    return "".join(out)


def duration(seconds):
    if seconds == 0:
        return "0 Second(s)"
    unit = 4
    value = seconds / UNITS[unit][0]
    while value <= 100:
        if value == int(value) or unit == 0:
            break
        unit -= 1
        value = seconds / UNITS[unit][0]
    else:
        if unit < 4:
            unit += 1
            value = seconds / UNITS[unit][0]
    return "%.0f %s" % (value, UNITS[unit][1])


def date(v):
    if v == 0:
        return ""
    t = datetime.datetime(1986, 1, 1) + datetime.timedelta(seconds=v - 1)
    return t.strftime("%Y.%m.%d %H:%M:%S")


def enum_labels(description):
    """TYPES index -> [(value, default-column label)] in stored order."""
    columns = description.get("abbrev_columns", 2)
    out = {}
    for i, t in enumerate(description.get("types", [])):
        rows = []
        for v in sorted(t["values"], key=lambda v: v["value"]):
            if "abbrev" in v:
                row = v["abbrev"]
            else:
                row = [v["name"], v.get("label", v["name"])]
            label = row[min(1, columns - 1)] if columns > 0 else "---"
            rows.append((v["value"], label))
        out[16 + i] = rows
    return out


def capitalise(text):
    text = text.replace("\x01", " ")
    return text[:1].upper() + text[1:].lower()


def enum(rows, v):
    found = False
    for value, label in rows:
        if value > v:
            break
        if value == v:
            found = True
            if label != "---":
                return capitalise(label)
    return str(v) if found else ""


def scalar(code, v, names, labels):
    if isinstance(v, str) and code != 1:
        return "[%s]" % v  # an address
    if code == 1:
        return esc(v)
    if code in (3, 5):
        return "%.6f" % v
    if code == 10:
        return names["sets"].get(v, str(v))
    if code == 11:
        return names["records"].get(v, str(v))
    if code == 12:
        return names["fields"].get(v, str(v))
    if code == 14:
        return date(v)
    if code == 15:
        return duration(v)
    if code in labels:
        return enum(labels[code], v)
    # The typed forms are signed whatever the engine compares.
    if code == 4 and v >= 0x8000:
        v -= 0x10000
    elif v >= 0x80000000:
        v -= 0x100000000
    return "%d" % v


def expected(manifest, description):
    labels = enum_labels(description)
    names = {"sets": {s["number"]: s["name"] for s in manifest["sets"]},
             "records": {r["number"]: r["name"] for r in manifest["record_types"]},
             "fields": {f["number"]: f["name"] for r in manifest["record_types"] for f in r["fields"]}}
    by_address = {r["address"]: r for r in manifest["records"]}
    # Without an abbreviation table every abbreviation reads "---" (the
    # manifest keeps the description's names).
    blind = description.get("abbrev_columns", 2) == 0
    out = []
    for rt in manifest["record_types"]:
        for address in rt["records"]:
            rec = by_address[address]
            out.append("%s [%s]" % ("DB---" if blind else rt["name"], address))
            for f in rt["fields"]:
                if f["type"] == 0:
                    continue
                v = rec["fields"][f["name"]]
                f = dict(f, name="------") if blind else f
                if f["type"] == 9:
                    out.append("  %s=[%s]" % (f["name"], v["text"] or "0:0"))
                    out.extend("  %s:%s" % (f["name"], esc(line)) for line in v["lines"])
                elif isinstance(v, list):
                    out.append("  %s=%s" % (f["name"], ",".join(scalar(f["type"], e, names, labels) for e in v)))
                else:
                    out.append("  %s=%s" % (f["name"], scalar(f["type"], v, names, labels)))
    for v in manifest["virtual"]:
        out.append("virtual %s of %s" % (v["name"], names["records"][v["of"]]))
        out.append("  passing" + "".join(" [%s]" % a for a in v["passing"]))
        for field, entries in v["key_scans"].items():
            out.append("  key %s" % field + "".join(" [%s]" % a for a in entries))
    return "".join(line + "\n" for line in out)


def fatal_case(name, d, fault):
    """A damaged database ends the dump with exit code 1 and its report, even
    with standard input an open pipe (no key wait off a terminal)."""
    db = [f for f in os.listdir(d) if f.endswith(".dbd")][0][:-4]
    env = dict(os.environ, DBTAF=d + "/", CTBPATH=d + "/")
    try:
        run = subprocess.run([dump, os.path.join(d, db)], cwd=d, env=env, capture_output=True, text=True,
                             stdin=subprocess.PIPE, timeout=60, errors="replace")
    except subprocess.TimeoutExpired:
        print("FAIL %s: no end within 60 s" % name)
        return 1
    want = fault.get("fatal")
    if isinstance(want, str):
        want = "SYS ERR : " + want
    elif "open" in fault:
        want = "SYS ERR : %d " % fault["open"]
    elif "status" in fault:
        want = "SYS ERR : %d " % fault.get("dump_status", fault["status"])
    else:
        want = "SYS ERR : "
    # The dump streams: what it read before the damage may stand on stdout.
    if run.returncode != 1 or want not in run.stderr:
        print("FAIL %s: exit %d, want 1 and %r\n%s" % (name, run.returncode, want, run.stderr[-1500:]))
        return 1
    print("ok %s (%s)" % (name, want))
    return 0


def main():
    with open(os.path.join(prepared, "cases.txt"), encoding="ascii") as f:
        names = [line for line in f.read().splitlines() if line]
    failed = 0
    with tempfile.TemporaryDirectory(prefix="ld", dir="/tmp") as root:
        for i, name in enumerate(names):
            d = os.path.join(root, "c%d" % i)
            shutil.copytree(os.path.join(prepared, name), d)
            manifest = json.load(open(os.path.join(d, "manifest.json")))
            fault = manifest.get("fault") or {}
            # Damage in what the dump reads too (dictionaries, slots, records)
            # must end it as it ends the walk.
            # Damaged keys and sets as well: the dump reads every key and
            # every member's owner after the records.
            if "fatal" in fault or "open" in fault or fault.get("dump") or ("status" in fault and not fault.get("walk")):
                failed |= fatal_case(name, d, fault)
                continue
            base = cases.FAULTS[name][0] if name in cases.FAULTS else name
            description = cases.ALL_GOOD[base]()
            db = [f for f in os.listdir(d) if f.endswith(".dbd")][0][:-4]
            env = dict(os.environ, DBTAF=d + "/", CTBPATH=d + "/")
            run = subprocess.run([dump, os.path.join(d, db)], cwd=d, env=env, capture_output=True, text=True,
                                 stdin=subprocess.DEVNULL, errors="replace")
            want = expected(manifest, description)
            # A broken text chain is a warning: the dump goes on, names it and
            # ends with exit code 1.
            code = 1 if "warning" in fault else 0
            if run.returncode != code or ("warning" in fault and fault["warning"] not in run.stderr):
                print("FAIL %s: exit %d\n%s" % (name, run.returncode, run.stderr[-2000:]))
                failed = 1
            elif run.stdout != want:
                print("FAIL %s: output differs" % name)
                got, exp = run.stdout.splitlines(), want.splitlines()
                for k in range(max(len(got), len(exp))):
                    g = got[k] if k < len(got) else "<none>"
                    e = exp[k] if k < len(exp) else "<none>"
                    if g != e:
                        print("  line %d: got %r, want %r" % (k + 1, g, e))
                        break
                failed = 1
            else:
                print("ok %s" % name)
    return failed


sys.exit(main())
