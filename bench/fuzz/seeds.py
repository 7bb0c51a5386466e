#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target into a folder.

    seeds.py TARGET OUT_DIR [LANGUAGES_DIR]

engine_walk and records_dump: every case of the old-database generator and
the sample databases of the older product's schema, each packed as one
archive of its files (the format of targets/FuzzFiles.h).
message_dictionary: the build's .mld files (LANGUAGES_DIR).
registry_export, configuration_file: small files written here.
Standard library only.
"""

import glob
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
LEGACYGEN = os.path.join(TOP, "tests", "fixtures", "legacygen", "legacygen.py")
OLDSCHEMA = os.path.join(TOP, "tests", "fixtures", "oldschema", "build.py")
SKIP = {"manifest.json", "expected-walk.txt", "torvel.taf"}


def pack(folder):
    out = bytearray()
    for name in sorted(os.listdir(folder)):
        if name in SKIP:
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        raw = name.encode("latin-1")
        out += bytes([len(raw)]) + raw + struct.pack("<I", len(data)) + data
    return bytes(out)


def databases(out):
    listing = subprocess.run([sys.executable, LEGACYGEN, "--list"], check=True, capture_output=True,
                             text=True).stdout.splitlines()
    names = [line.split("\t")[0] for line in listing if line]
    with tempfile.TemporaryDirectory(prefix="fz", dir="/tmp") as tmp:
        for i, name in enumerate(names):
            d = os.path.join(tmp, "c%d" % i)
            os.mkdir(d)
            subprocess.run([sys.executable, LEGACYGEN, "--case", name, "--out", d], check=True, capture_output=True)
            write(out, "gen-" + name, pack(d))
        for sample in ("happy", "bad-dates", "bad-listtype"):
            d = os.path.join(tmp, sample)
            os.mkdir(d)
            subprocess.run([sys.executable, OLDSCHEMA, "--generate", d, "--sample", sample], check=True,
                           capture_output=True)
            write(out, "old-" + sample, pack(d))


REGISTRY = [
    b"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex]\r\n\"PATH\"=\"C:\\\\Kalvex\\\\bin\"\r\n"
    b"\"QARVEN6ADMDATABASENAME\"=\"admindb\"\r\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex]\n"
    "\"PATH\"=hex(2):43,00,3a,00,5c,00,00,00\n\"QARVEN6ADMACCOUNTPASSWORD\"=\"x\\\"y\"\n"
    "@=\"default\"\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n".encode("utf-16"),
    b"REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvex]\n\"PATH\"=\"a\\\n  b\"\n\"N\"=dword:0000002a\n",
]

CONFIG = [
    b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<configuration version="6">\n'
    b'<admindatabase server="s" user="u" database="d" servertype="SQLSERVER" password="ab12"/>\n'
    b'<logdir>/var/log/x\xe9</logdir>\n<gnt dir="/g" debug="false"/>\n'
    b'<sch><rscchoicelog><machines>ALL</machines></rscchoicelog></sch>\n</configuration>\n',
    b'<?xml version="1.0"?>\n<configuration version="1"><logdir>C:\\logs</logdir><!-- c --></configuration>\n',
    b'<configuration version="6"><admindatabase password="x" <oops/></configuration>',
]


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    target, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    if target in ("engine_walk", "records_dump"):
        databases(out)
    elif target == "message_dictionary":
        files = glob.glob(os.path.join(sys.argv[3] if len(sys.argv) > 3 else ".", "*.mld"))
        if not files:
            sys.exit("seeds.py: no .mld files in %s" % (sys.argv[3] if len(sys.argv) > 3 else "."))
        for path in files:
            with open(path, "rb") as f:
                write(out, os.path.basename(path), f.read())
    elif target == "registry_export":
        for i, text in enumerate(REGISTRY):
            write(out, "reg%d" % i, text)
    elif target == "configuration_file":
        for i, text in enumerate(CONFIG):
            write(out, "cfg%d" % i, text)
    else:
        sys.exit("seeds.py: unknown target %r" % target)


if __name__ == "__main__":
    main()
