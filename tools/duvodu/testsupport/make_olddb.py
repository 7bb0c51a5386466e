#!/usr/bin/env python3
"""Generates one old database for a test: a sample of the old schema,
optionally edited by a Python body that sees the sample as `db`.

  make_olddb.py OLDSCHEMA_DIR LEGACYGEN_PY SAMPLE OUT_DIR [BODY_FILE]
"""
import os
import sys


def main(argv):
    if len(argv) not in (5, 6):
        sys.exit(__doc__)
    oldschema, legacygen_py, sample, out = argv[1:5]
    sys.path.insert(0, oldschema)
    sys.path.insert(0, os.path.dirname(os.path.abspath(legacygen_py)))
    import build
    import legacygen
    import describe
    db = build.sample(sample)
    if len(argv) == 6:
        with open(argv[5], encoding="utf-8") as f:
            body = f.read()
        exec(compile(body, "<test body>", "exec"), {"db": db, "describe": describe})
    legacygen.build(db.description(), out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
