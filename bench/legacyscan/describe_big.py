#!/usr/bin/env python3
"""Writes the description of the benchmark's old database: one keyed
record type with a given number of records (default one million)."""
import json
import sys

count = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
desc = {
    "name": "big",
    "files": [{"name": "big.d01", "type": "d", "page_size": 4096},
              {"name": "big.k01", "type": "k", "page_size": 4096}],
    "records": [
        {"name": "ZZ", "file": 0},
        {"name": "ITM", "file": 0, "fields": [
            {"name": "COD", "type": "string", "size": 12, "key": "u", "key_file": 1},
            {"name": "QTY", "type": "int"},
            {"name": "PRC", "type": "double"}]}],
    # Codes in an order unlike the slot order, so the key walk jumps about.
    "data": [{"type": "ITM", "values": {"COD": "c%09d" % ((k * 7919) % count), "QTY": k % 1000,
                                         "PRC": k / 4.0}} for k in range(count)],
    "abbrev_columns": 2,
}
with open(sys.argv[1], "w") as f:
    json.dump(desc, f)
