#!/usr/bin/env python3
"""Differential fuzzing of the whole conversion: byte-mutated copies of the
happy sample's dictionary, data and key files, each converted by duvodu
under a time limit, each run classed against the unmutated run:

  refused    non-zero exit with a message;
  same       exit 0, the target equal to the unmutated run's, every value
             but those of the run's own clock (a value between the start of
             the run, to the minute, and its end), the old records' own
             dates included;
  explained  exit 0, and each changed target value traces to an old field
             value that the mutation changed and legacydump shows (as far as
             it goes): the value after derives from the field's new value as
             the value before derived from its old one (the same text, date
             or figure, in another unit, a link, or a date the conversion
             replaces by its rule), or is a figure beside such a value in its
             row; a lost row holds a text or a date derived from a changed
             field's old value, a gained row one from its new value. A field
             whose record legacywalk prints other data for counts as changed
             though the dump's text is the same (a float's last bits). A cut
             changes no value, nor does a record only one dump shows (a
             header that counts fewer slots): both explain nothing.

Anything else is a finding: a hang, a crash or a non-zero exit without a
message, a sanitizer report, an old file changed, or exit 0 with a target
value that no changed old value explains. Each finding is kept
as a corpus entry (whole-corpus/NAME.json: the mutation as concrete byte
operations, and its one-line repro).

    whole.py [--build DIR] [--runs N] [--jobs J] [--seed S] [--limit SECONDS] [--keep DIR]
    whole.py [--build DIR] --replay ENTRY.json|FOLDER ...

--replay runs corpus entries (the suite replays whole-corpus/) and ends 1
when one of them is a finding again. Standard library only.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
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


# How the conversion writes a date and the run's own clock: the clock's
# values lie between the start of the run (some columns take it to the
# minute) and its end.
DATE_FORMAT = "%Y-%m-%d %H:%M:%S"
NOW = "<now>"
EPOCH_1986 = ("1986-01-01 00:00:00", "1986-01-01 00:00:01")  # an end a second later
LEAST_TIME = "1970-01-01 00:00:01"  # time value 1: an empty date where NULL may not stand
DATE_MESSAGE = "Date was set to Jan 1st 1986"


class Clock:
    """The span of one run's clock, as the target's date texts."""

    def __init__(self):
        self.start = time.time()
        self.end = None

    def stop(self):
        self.end = time.time()
        return self

    def __contains__(self, value):
        if not isinstance(value, bytes) or len(value) != 19:
            return False
        try:
            t = time.mktime(time.strptime(value.decode("ascii"), DATE_FORMAT))
        except (UnicodeDecodeError, ValueError):
            return False
        return self.start - self.start % 60 - 1 <= t <= self.end + 1


def masked(rows, clock):
    """Every table's rows as tuples of values, the run's own clock's values
    replaced by NOW: only they may differ between two runs of the same old
    database (the old records' own dates stay)."""
    out = {}
    for t, (cols, rs) in rows.items():
        out[t] = (cols, sorted((tuple(NOW if v in clock else v for v in r) for r in rs), key=repr))
    return out


def moving_columns(a, b):
    """The table.column names whose values differ between two masked runs of
    the unmutated database: a value the masking does not know as the clock's."""
    out = []
    for t, (cols, ra) in a.items():
        rb = b.get(t, (cols, []))[1]
        for i, c in enumerate(cols):
            if sorted(repr(r[i]) for r in ra) != sorted(repr(r[i]) for r in rb):
                out.append("%s.%s" % (t, c))
    return out


def dump_records(text):
    """legacydump's output (whole, or as far as it went) as {address: [(field,
    value), ...]}: a field's line "NAME=value", a note's text line "NAME:text"."""
    out = {}
    fields = None
    for line in text.decode("latin-1").split("\n"):
        if line.startswith("  ") and fields is not None:
            body = line[2:]
            cut = min((i for i in (body.find("="), body.find(":")) if i >= 0), default=-1)
            if cut > 0:
                fields.append((body[:cut + 1], body[cut + 1:]))
            continue
        head = line.split(" ")
        if len(head) == 2 and head[1].startswith("[") and head[1].endswith("]"):
            fields = out.setdefault(head[1], [])
        else:
            fields = None
    return out


def walk_records(section):
    """legacywalk's record section as {address: data bytes in hex}."""
    out = {}
    for line in (section or b"").decode("latin-1").split("\n"):
        parts = line.split()
        if line.startswith("  ") and len(parts) == 2:
            out["[%s]" % parts[0]] = parts[1]
    return out


class Field:
    """One old field value as legacydump shows it before and after a mutation."""

    def __init__(self, address, name, old, new):
        self.address, self.name, self.old, self.new = address, name, old, new

    def __repr__(self):
        return "%s %s %r -> %r" % (self.address, self.name, self.old, self.new)


def changed_fields(m, base_dump, dump, base_walk, walk):
    """The old field values mutation m changed: those legacydump prints
    otherwise, and every field of a record whose data legacywalk prints
    otherwise though the dump's text is the same (a float's last bits). A
    record only one of the two dumps shows is no changed value: a record the
    engine lost or found is damage, not data. Nor is anything a cut brings:
    it changes no byte the file keeps, and what the engine shows in place of
    the bytes it lost is no old value."""
    out = []
    if m["op"] == "cut":
        return out
    def by_name(fs):  # a note's lines share a name: the first, the second...
        seen = collections.Counter()
        out = {}
        for name, value in fs:
            out[name, seen[name]] = value
            seen[name] += 1
        return out

    for address, now in dump.items():
        if address not in base_dump:
            continue
        moved = base_walk.get(address) != walk.get(address) and address in walk
        before, after = by_name(base_dump[address]), by_name(now)
        for key in sorted(set(before) | set(after)):
            old, new = before.get(key, ""), after.get(key, "")
            if old != new or moved:
                out.append(Field(address, key[0], old, new))
    return out


def shown_text(shown):
    """A text as legacydump prints it, its escaped bytes (\\xNN) back."""
    return re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), shown)


def alike(shown, text):
    """The same text, its characters beyond ASCII as the target's code page
    may read them."""
    return len(shown) == len(text) and all(a == b or a > "\x7f" for a, b in zip(shown, text))


def as_text(v):
    return v.decode("latin-1") if isinstance(v, bytes) else v


def old_date(text):
    """An old date as legacydump prints it, or None."""
    try:
        return time.strptime(text, "%Y.%m.%d %H:%M:%S")
    except ValueError:
        return None


# Factors by which a converter derives a figure from an old one (hours,
# minutes, seconds, per cent and per thousand).
FACTORS = (1, 60, 3600, 86400, 1 / 60, 1 / 3600, 1 / 86400, 100, 0.01, 1000, 0.001)


def derives(shown, value, out, column=""):
    """Whether a target value is the old value legacydump shows, or derived
    from it by a converter's rule: the same text (trailing blanks and case
    aside, cut to its column, one line of a note, or part of a code made of
    it), the same date (an end a second later), the same figure (as far as
    the dump prints it, in another unit, or the other way round), a kind (a
    column ...TYPE... or ...STATUS...) from a whole number, a link (a column
    ...ID: an id, or NULL for none) from a link, a code or an enumerated
    value, or a date
    out of range, empty or missing as the conversion writes one (1986 with
    its message; NULL, the run's clock or time value 1). A text's characters
    beyond ASCII may read otherwise in the target's code page."""
    v = as_text(value)
    link = column.endswith("ID") and (v is None or isinstance(v, int))
    kind = isinstance(v, int) and ("TYPE" in column or "STATUS" in column)
    if shown.startswith("[") and shown.endswith("]"):
        return link
    d = old_date(shown)
    if d is not None or shown == "" and v in (None, NOW, LEAST_TIME):
        if v is None or v == NOW or v == LEAST_TIME:
            return d is None or not 1986 <= d.tm_year <= 2038
        if not isinstance(v, str):
            return False
        if v in EPOCH_1986:
            return d is not None and not 1986 <= d.tm_year <= 2038 and DATE_MESSAGE in out
        try:
            t = time.strptime(v[:19], DATE_FORMAT)
        except ValueError:
            return False
        return d is not None and 0 <= time.mktime(t) - time.mktime(d) <= 1
    try:
        x = float(shown)
    except ValueError:
        x = None
    if x is not None and isinstance(v, (int, float)):
        if v != 0 and abs(1 / v - x) <= 6e-7 * max(1.0, abs(x)):
            return True  # the other way round (a unit's factor to the stock unit)
        if kind and x == int(x) and abs(x) < 1 << 16:
            return True  # a kind from an enumerated value the dump prints as a number
        return any(abs(v / k - x) <= 6e-7 * max(1.0, abs(x)) for k in FACTORS)
    if x is not None and v is None:
        return x == 0
    if isinstance(v, str):
        s, t = shown_text(shown).rstrip().upper(), v.rstrip().upper()
        return (alike(s, t) or len(s) > 1 and any(alike(s, t[i:i + len(s)]) for i in range(len(t) - len(s) + 1)) or
                s in t.split("\n") or t != "" and alike(s[:len(t)], t))
    return x is None and link  # a code looked up, or an enumerated value that picks a link


def near(a, b):
    """Two dates of the target a second apart at most."""
    try:
        ta, tb = (time.mktime(time.strptime(x.decode("ascii")[:19], DATE_FORMAT)) for x in (a, b))
    except (AttributeError, UnicodeDecodeError, ValueError):
        return False
    return abs(ta - tb) <= 1


def paired(ra, rb):
    """The rows of one table that only one run holds, as (before, after)
    pairs of the same row, then the rows lost and the rows gained. The same
    row holds half its values but the id alike (ids move when a row before
    it is lost or gained), or else the same id; the most alike pair first."""
    lost = [r for r in ra if r not in rb]
    gained = [r for r in rb if r not in ra]

    def score(r, g):
        alike = sum(x == y for x, y in zip(r[1:], g[1:]))
        return alike * 2 >= len(r) - 1 and alike > 0, alike, r[0] == g[0]

    ranked = sorted(((score(r, g), i, j) for i, r in enumerate(lost) for j, g in enumerate(gained)), reverse=True)
    pairs, used_a, used_b = [], set(), set()
    for (half, _, same_id), i, j in ranked:
        if (half or same_id) and i not in used_a and j not in used_b:
            pairs.append((lost[i], gained[j]))
            used_a.add(i)
            used_b.add(j)
    return (pairs, [r for i, r in enumerate(lost) if i not in used_a],
            [g for j, g in enumerate(gained) if j not in used_b])


def is_word(shown):
    """A code or an enumerated value: a text that is no figure, date or link."""
    return not (shown == "" or shown.startswith("[") or old_date(shown) is not None or is_figure(shown))


def part_of(a, b):
    """Two texts one of which holds the other: a code made of another
    record's code, with it and without."""
    return isinstance(a, bytes) and isinstance(b, bytes) and a != b and (a in b or b in a)


def carried(before, after, f):
    """Whether a figure of the target moves as a product, a sum or a
    remainder of the changed figure f would: in its proportion, by its change
    (in a unit of FACTORS), or down to 0 where the remainder would go below it
    (in its own unit)."""
    if not all(isinstance(v, (int, float)) for v in (before, after)):
        return False
    o, n = float(f.old), float(f.new)
    if before != 0 and o != 0 and abs(after / before - n / o) <= 1e-6 * max(1.0, abs(n / o)) + 5.1e-7 / abs(o):
        return True  # a product or a quotient with values that stayed
    d = abs(n - o)
    return after == 0 and before - d < 0 or any(abs(abs(after - before) - d * k) <= 1e-6 * max(1.0, d * k)
                                                for k in FACTORS)


def number_in_text(before, after, f):
    """Whether a text changed only where it holds the changed whole number f
    (a code made of a line number)."""
    try:
        o, n = (str(int(float(v))).encode() for v in (f.old, f.new))
    except (ValueError, OverflowError):
        return False
    if not isinstance(before, bytes) or not isinstance(after, bytes):
        return False
    return any(before[:i] + n + before[i + len(o):] == after for i in range(len(before)) if before.startswith(o, i))


def code_of_number(text, number):
    """Whether the text is a code that ends in the whole number `number`
    after a separator (an order line's code, its order's code and its line
    number): a line number that changed names the line no more."""
    try:
        n = str(int(float(number))).encode()
    except (ValueError, OverflowError):
        return False
    return (isinstance(text, bytes) and len(text) > len(n) + 1 and text.endswith(n) and
            not text[-len(n) - 1:-len(n)].isdigit())


def within_print(before, after, f):
    """Whether a figure of the target moves by less, relatively, than the
    dump's six decimals hide of the figure f of a record whose data changed
    (a float's last bits, the target's value derived from it by a product)."""
    if not all(isinstance(v, (int, float)) for v in (before, after)) or before == 0:
        return False
    return abs(after - before) / abs(before) <= 5.1e-7 / abs(float(f.old))


def is_figure(shown):
    try:
        float(shown)
        return True
    except ValueError:
        return False


def telling(v):
    """A value that names its old record: a text or a date (a figure or an id
    may match any field by chance)."""
    return isinstance(v, bytes) and v.strip() != b""


def unexplained(base, rows, fields, out):
    """The target's changes that no changed old field value explains: a
    changed value must derive from a changed field's new value, as its value
    before derived from that field's value before, or move as a sum or a
    remainder of a changed figure would, or hold it in a text (or be a figure of a row
    whose other changed value does, such as a note's length or a duration,
    the run's clock of a row the run updates, or no longer, or a date the row
    held before, moved, such as a period's ends the conversion orders, or one
    another row held, where a date changed); any
    value of a row that holds a text or a date derived from a changed code or
    enumerated value, old or new (the rule that value decides may change the
    rest of its row); a text that gains or loses a part where a changed link
    names another record (a code made of that record's code); a lost or
    gained row must hold a text or a date derived from a changed field's
    value, old or new (a record that no longer passes, or one the conversion
    makes in place of a record a code no longer names), or a code made of a
    changed line number's value before (lost) or after (gained), or be the
    note of a lost row, or follow an
    enumerated value changed to one the dump cannot name (a routing list of
    no known kind drops what hangs on it, anywhere, and moves its figures); a row of links, figures
    and values other rows hold too (nothing names its record: a resource
    made a machine gains rows of its steps' dates), by any changed figure,
    code or enumerated value. A figure may also move by a figure of a record whose
    code or enumerated value changed (an allocation firm no more)."""
    out_of = []
    held_before, held_after = (collections.Counter(v for _, rs in target.values() for r in rs for v in r)
                               for target in (base, rows))
    shown = [f for f in fields if f.old != f.new]  # not only the record's data otherwise
    words = [f for f in shown if is_word(f.old) or is_word(f.new)]
    links = [f for f in shown if f.old.startswith("[") and f.new.startswith("[")]
    numbers = [f for f in shown if is_figure(f.old) and is_figure(f.new)]
    dates = [f for f in shown if old_date(f.old) or old_date(f.new)]
    rounded = [f for f in fields if f.old == f.new and is_figure(f.old) and float(f.old) != 0]
    base_dates = {v for v in held_before if isinstance(v, bytes) and len(v) == 19 and v[4:5] == b"-"} if dates else ()
    unknown = [f for f in words if f.new == ""]  # an enumerated value the dump cannot name
    # A changed record's figure that a changed code or enumerated value adds
    # to a total or takes from it (an allocation that is firm no more).
    wholes = [Field(f.address, f.name, "0", f.new) for f in fields
              if f.old == f.new and is_figure(f.new) and any(w.address == f.address for w in words)]
    # The ids that lost rows referred to: a note made only for its row goes
    # with it.
    lost_refs = {v for t, (cols, rb) in rows.items() if t != "M_NOTE"
                 for r in paired(base.get(t, (cols, []))[1], rb)[1] for v in r if isinstance(v, int)}
    for t, (cols, rb) in rows.items():
        ra = base.get(t, (cols, []))[1]
        if ra == rb:
            continue
        pairs, lost, gained = paired(ra, rb)
        for before, after in pairs:
            changed = [i for i, (x, y) in enumerate(zip(before, after)) if x != y]
            # A changed date, or one out of range set to 1986 with its
            # message, may take another record's place where the conversion
            # orders the dates (a calendar's moments).
            by = {i: [f for f in fields if derives(f.new, after[i], out, cols[i]) and (
                      derives(f.old, before[i], out, cols[i]) or
                      telling(after[i]) and (old_date(f.new) is not None or as_text(after[i]) in EPOCH_1986))]
                  for i in changed}
            for i in changed:
                if not by[i] and unknown and all(isinstance(v, (int, float)) for v in (before[i], after[i])):
                    by[i] = unknown  # a figure of what hangs on a record of a kind the conversion does not know
                if not by[i]:
                    by[i] = [f for f in numbers + wholes if carried(before[i], after[i], f) or
                             number_in_text(before[i], after[i], f)] + [
                             f for f in rounded if within_print(before[i], after[i], f)]
            if any(telling(x) and derives(v, x, out) for x in before + after for f in words for v in (f.old, f.new)):
                by = {i: ["its record's code"] for i in changed}
            for i in changed:
                if not by[i] and dates and telling(after[i]) and any(near(after[i], v) for v in base_dates):
                    by[i] = ["a date the conversion orders, another row's before"]
                if links and part_of(before[i], after[i]):
                    by[i] = ["the code of a record a changed link names"]
            if any(by.values()):
                figures = [i for i in changed if not by[i] and (
                    isinstance(after[i], (int, float)) and isinstance(before[i], (int, float)) or
                    NOW in (before[i], after[i]) or any(near(after[i], x) for x in before))]
                for i in figures:
                    by[i] = ["figure"]
            for i in changed:
                if not by[i]:
                    out_of.append("%s.%s %r -> %r" % (t, cols[i], before[i], after[i]))
        for kind, rs, held in (("lost", lost, held_before), ("gained", gained, held_after)):
            for r in rs:
                names = [v for v in r if telling(v) and held[v] == 1]  # a value other rows hold names none
                if unknown:
                    ok = True  # what hangs on a record of a kind the conversion does not know
                elif names:
                    ok = any(derives(w, v, out) and not w.startswith("[") for v in names for f in fields
                             for w in (f.old, f.new))
                else:
                    ok = any(is_word(f.old) or is_word(f.new) or is_figure(f.old) or is_figure(f.new)
                             for f in shown)
                if not ok and kind == "lost" and t == "M_NOTE":
                    ok = r[0] in lost_refs
                if not ok:  # a row named by a code made of a line number that changed
                    ok = any(code_of_number(v, f.old if kind == "lost" else f.new) for v in r for f in numbers)
                if not ok:
                    out_of.append("%s row %s %r" % (t, kind, r))
    return out_of


def naming_codes(fields, base_dump):
    """The changed codes whose old or new value is a record's of another
    type too (case and trailing blanks aside; an enumerated value its own
    type's records share names none): where a converter's rule reads a
    record by another's code (a setup named as its class is the class's own,
    the partner named as the reference one), what the change moves the
    classes cannot follow."""
    def key(v):
        return shown_text(v).rstrip().upper()

    others = {}
    for address, fs in base_dump.items():
        for _, v in fs:
            if len(key(v)) > 1 and is_word(v):
                others.setdefault(key(v), set()).add(address)
    def kind(address):  # a record's type: its file in the address [file:slot]
        return address.split(":")[0]

    return [f for f in fields if f.old != f.new and is_word(f.old) and
            any(kind(a) != kind(f.address) for v in (f.old, f.new) for a in others.get(key(v), ()))]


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
        time.sleep(1.5)  # the second run's clock differs from the first's
        _, _, again = self.convert(self.happy, os.path.join(tmp, "base2"))
        moving = moving_columns(rows, again)
        if moving:
            raise SystemExit("two runs of the unmutated database differ beyond the run's clock: %s" % ", ".join(moving))
        self.base = rows
        self.dump = dump_records(self.legacydump(self.happy)[1])
        self.records = walk_records(self.record_data(self.happy))

    def convert(self, folder, work):
        env = dict(os.environ, KV_BUILD_DIR=self.build)
        argv = ["/usr/bin/timeout", "-s", "KILL", str(self.limit), "/bin/sh", CONVERT, os.path.join(folder, "ulvdb"),
                work]
        clock = Clock()
        p = subprocess.run(argv, capture_output=True, env=env, stdin=subprocess.DEVNULL, cwd=self.tmp)
        clock.stop()
        out = p.stdout.decode("latin-1") + p.stderr.decode("latin-1") + conversion_logs(work)
        rows = masked(target_rows(work), clock) if p.returncode == 0 else None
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
            return self.classed(m, folder, work)
        except Exception as e:  # a fault of the harness stops no campaign
            return "harness error", "%s: %s" % (type(e).__name__, e)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(work, ignore_errors=True)

    def classed(self, m, folder, work):
        """The class of the run of mutated copy folder, converted into work."""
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
        if rows == self.base:
            return "same", ""
        dcode, dump = self.legacydump(folder)
        fields = changed_fields(m, self.dump, dump_records(dump), self.records,
                                walk_records(self.record_data(folder)))
        left = unexplained(self.base, rows, fields, out)
        ends = "" if dcode == 0 else "legacydump ends %s" % dcode
        if not left:
            return "explained", ends
        naming = naming_codes(fields, self.dump)
        if naming:
            return "explained", "; ".join(filter(None, ["a changed code names another record: %r" % naming[0],
                                                        ends]))
        return "finding", "exit 0, %s%s not explained by a changed old value%s" % (
            "; ".join(left[:3]), " and %d more" % (len(left) - 3) if len(left) > 3 else "",
            "" if dcode == 0 else " (legacydump ends %s)" % dcode)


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
                bad += cls in ("finding", "hang", "harness error")
            return 1 if bad else 0
        rng = random.Random(a.seed)
        ms = [mutation(rng, h.happy) for _ in range(a.runs)]
        counts = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            for i, (m, (cls, note)) in enumerate(zip(ms, pool.map(h.run, ms))):
                counts[cls] = counts.get(cls, 0) + 1
                if cls in ("finding", "hang", "harness error"):
                    print("%s: %s %s -> %s" % (cls, json.dumps(m), note, keep(m, cls, note, a.keep)), flush=True)
                elif cls == "explained" and note:
                    print("%s: %s %s" % (cls, json.dumps(m), note), flush=True)
                if (i + 1) % 100 == 0:
                    print("%d runs: %s" % (i + 1, counts), flush=True)
        print("runs %d seed %d: %s" % (a.runs, a.seed, counts), flush=True)
        return 1 if any(counts.get(c, 0) for c in ("finding", "hang", "harness error")) else 0


if __name__ == "__main__":
    sys.exit(main())
