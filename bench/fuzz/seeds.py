#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target into a folder.

    seeds.py TARGET OUT_DIR [LANGUAGES_DIR]

engine_walk and records_dump: every case of the old-database generator and
the sample databases of the older product's schema, each packed as one
archive of its files (the format of targets/FuzzFiles.h).
message_dictionary: the build's .mld files (LANGUAGES_DIR).
registry_export, configuration_file: small files written here.
sysparam_file: the samples' ulvar.sys and small texts written here.
hash_file, execpoint_file, uomtable_file, itemconv_file: resume files packed
here in the layouts duvodu writes (tools/duvodu/resume/hdr), a few of them damaged.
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


SYSPARAM = [
    b"NUMCDL=3\r\nNUMCDL=4\r\nPRJDUR=12\r\nDEFCAL=CAL-DAY\r\n",
    b"A=1\n" + b"B=" + b"x" * 300 + b"\nC= -2147483649\nD=1e400\nE\n=\nF=+7.5e-3",
    b"",
]


def _le(fmt, *values):
    return struct.pack("<" + fmt, *values)


def _id(value, null=False):
    return _le("ii", -1 if null else value, -1 if null else 0)


def _hash_entry(address, value, indicator, kind):
    return _le("Iiii", address, value, indicator, kind)


HASH = [
    b"",
    _hash_entry(0x01000002, 7, 0, 1) + _hash_entry(0x02000001, 8, 0, 2) + _hash_entry(0x01000002, 9, 0, 1)
    + _hash_entry(0x05000010, 0, -1, 3),
    _hash_entry(0x01000002, 7, 0, 1)[:15],
]

EXECPOINT = [_le("i", 0), _le("i", 6), _le("i", 19), _le("i", 20), _le("i", -1), b"\x06\x00\x00"]


def _uom_entry(cls, uom, system, unit):
    return _id(cls) + _id(uom) + _le("dd", system, unit)


UOMTABLE = [
    _id(3) + _uom_entry(1, 3, 1.0, 1.0) + _uom_entry(1, 4, 1.0, 1000.0) + _uom_entry(2, 5, 0.5, 1.0),
    _id(0, null=True),
    _id(3) + _uom_entry(1, 3, 1.0, 1.0)[:20],
]


def _item_entry(item, address, stock, old, factor, uoms):
    head = _id(item) + _le("I", address) + _id(stock) + _id(old) + b"\0" * 4 + _le("d", factor)
    head += b"\0" * 4 + _le("I", len(uoms)) + b"\0" * 16
    return head + b"".join(_id(c) + _id(u) + _le("d", m) for c, u, m in uoms)


ITEMCONV = [
    _item_entry(1, 0x1B000001, 3, 3, 1.0, []) + _item_entry(2, 0x1B000002, 4, 3, 0.001, [(1, 3, 1.0), (1, 4, 1000.0)]),
    b"",
    _item_entry(1, 0x1B000001, 3, 3, 1.0, [(1, 3, 1.0)])[:70],
]


def sysparam_files(out):
    for i, text in enumerate(SYSPARAM):
        write(out, "sys%d" % i, text)
    with tempfile.TemporaryDirectory(prefix="fz", dir="/tmp") as tmp:
        d = os.path.join(tmp, "happy")
        os.mkdir(d)
        subprocess.run([sys.executable, OLDSCHEMA, "--generate", d, "--sample", "happy"], check=True,
                       capture_output=True)
        with open(os.path.join(d, "ulvar.sys"), "rb") as f:
            write(out, "old-happy", f.read())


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
    elif target == "sysparam_file":
        sysparam_files(out)
    elif target in ("hash_file", "execpoint_file", "uomtable_file", "itemconv_file"):
        files = {"hash_file": HASH, "execpoint_file": EXECPOINT, "uomtable_file": UOMTABLE,
                 "itemconv_file": ITEMCONV}[target]
        for i, data in enumerate(files):
            write(out, "%s%d" % (target.split("_")[0], i), data)
    else:
        sys.exit("seeds.py: unknown target %r" % target)


if __name__ == "__main__":
    main()
