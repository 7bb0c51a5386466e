#!/usr/bin/env python3
"""Checks a converted stand-in target and prints its comparable form.

  target_check.py MAIN_FILE SCHEMA_TXT

Prints one line per target table, "table NAME ROWS DIGEST" (the digest
covers the rows with their id and date columns left out: ids differ
between a resumed and an uninterrupted run, "now" dates always), then one
"fault ..." line for each duplicate unique key, M_SEQUENCE counter not
above its table's ids, and note no row refers to.
"""
import hashlib
import os
import re
import sqlite3
import sys


def read_schema(path):
    tables = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "table":
                current = {"target": "target" in words[2:], "columns": [], "primary": None, "unique": []}
                tables[words[1]] = current
            elif words[0] == "column":
                current["columns"].append((words[1], words[2]))
            elif words[0] == "primary" and len(words) == 3:
                current["primary"] = words[2]
            elif words[0] == "index" and words[2] == "unique":
                cols = line[line.index("(") + 1:line.index(")")]
                current["unique"].append((words[1], [c.strip() for c in cols.split(",")]))
    return tables


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    tables = read_schema(argv[2])
    main_file = os.path.realpath(argv[1])
    db = sqlite3.connect("file:%s?mode=ro" % main_file, uri=True)
    db.text_factory = bytes  # old texts in the old code page
    # The stand-in keeps M_SEQUENCE in a file of its own beside the main one.
    seq = sqlite3.connect("file:%s?mode=ro" % re.sub(r"\.sqlite$", ".sequence.sqlite", main_file), uri=True)
    faults = []
    sequences = {name: value for name, value in seq.execute("SELECT TABLENAME, CURVAL FROM M_SEQUENCE")}
    referenced = set()
    for name, t in tables.items():
        if not t["target"] or name == "M_SEQUENCE":
            continue
        kept = [c for c, kind in t["columns"] if kind not in ("ID", "DATE")]
        rows = db.execute("SELECT %s FROM %s" % (", ".join(kept) or "1", name)).fetchall()
        lines = sorted(repr(r) for r in rows)
        digest = hashlib.sha1("\n".join(lines).encode()).hexdigest()[:16]
        print("table %s %d %s" % (name, len(rows), digest))
        for index, cols in t["unique"]:
            where = " AND ".join("%s IS NOT NULL" % c for c in cols)
            for dup in db.execute("SELECT %s, COUNT(*) FROM %s WHERE %s GROUP BY %s HAVING COUNT(*) > 1"
                                  % (", ".join(cols), name, where, ", ".join(cols))):
                faults.append("fault duplicate %s %s: %r" % (name, index, dup))
        if t["primary"] and dict(t["columns"]).get(t["primary"]) == "ID" and rows:
            top = db.execute("SELECT MAX(%s) FROM %s" % (t["primary"], name)).fetchone()[0]
            value = sequences.get(name)
            if top is not None and (value is None or int(value) <= top):
                faults.append("fault sequence %s: M_SEQUENCE %s, MAX(%s) %d" % (name, value, t["primary"], top))
        if name != "M_NOTE" and "NOTEID" in dict(t["columns"]):
            referenced.update(v for (v,) in db.execute("SELECT NOTEID FROM %s WHERE NOTEID IS NOT NULL" % name))
    for (note,) in db.execute("SELECT NOTEID FROM M_NOTE ORDER BY NOTEID"):
        if note not in referenced:
            faults.append("fault note %d: no row refers to it" % note)
    for f in faults:
        print(f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
