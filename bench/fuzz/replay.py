#!/usr/bin/env python3
"""The regression run of one fuzz target: its replay program over a fresh
seed corpus and the inputs kept in corpus/<target>/ (findings that were
fixed), each input in bounded time.

    replay.py REPLAY_PROGRAM TARGET [LANGUAGES_DIR]
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    program, target = sys.argv[1], sys.argv[2]
    extra = sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="fs", dir="/tmp") as seeds:
        subprocess.run([sys.executable, os.path.join(HERE, "seeds.py"), target, seeds] + extra, check=True)
        inputs = [seeds]
        kept = os.path.join(HERE, "corpus", target)
        if os.path.isdir(kept):
            inputs.append(kept)
        run = subprocess.run([program] + inputs, stdin=subprocess.DEVNULL, timeout=240)
        return run.returncode


if __name__ == "__main__":
    sys.exit(main())
