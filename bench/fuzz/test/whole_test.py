"""The classes whole.py gives a mutated run, on small dumps and targets."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import whole  # noqa: E402

BASE_DUMP = b"""DBCLA [4:1]
  CRECLA=2024.01.15 09:00:00
  CODCLA=CL-COLOR
  SWTCLA=1.500000
  TYPCLA=Top level 2
  NOTCLA=[42:1]
  NOTCLA:Paint colours
DBDWN [19:1]
  STADWN=2024.03.10 08:00:00
"""
BASE_WALK = b"record 1 1\n  4:1 0011\nrecord 2 1\n  19:1 0022\n"
COLS = ["SETUPCLASSID", "CODE", "SWITCHWEIGHT", "CREATIONDATE"]
BASE_ROW = (1, b"CL-COLOR", 1.5, b"2024-01-15 09:00:00")
DOWN_ROW = (1, b"2024-03-10 08:00:00")


def target(row, down=(DOWN_ROW,)):
    return {"M_SETUPCLASS": (COLS, [row]), "M_RSCDOWNTIME": (["RSCDOWNTIMEID", "STARTDATE"], list(down))}


def left(dump, row, down=(DOWN_ROW,), walk=BASE_WALK, out="", op="write"):
    """What the classes leave unexplained of a run whose mutation was op,
    whose legacydump printed dump and whose target holds row (and the down
    times down)."""
    fields = whole.changed_fields({"op": op}, whole.dump_records(BASE_DUMP), whole.dump_records(dump),
                                  whole.walk_records(BASE_WALK), whole.walk_records(walk))
    return whole.unexplained(target(BASE_ROW), target(row, down), fields, out)


class Explained(unittest.TestCase):
    CASES = [
        # name, dump, target row, down times, walk, output, explained
        ("a code changed", BASE_DUMP.replace(b"CL-COLOR", b"CL-COLOX"), (1, b"CL-COLOX", 1.5, BASE_ROW[3]),
         (DOWN_ROW,), BASE_WALK, "", True),
        ("a date of the row beside its changed code", BASE_DUMP.replace(b"CL-COLOR", b"CL-COLOX"),
         (1, b"CL-COLOX", 1.5, b"2024-01-16 09:00:00"), (DOWN_ROW,), BASE_WALK, "", True),
        ("a date of the row beside its changed figure", BASE_DUMP.replace(b"1.500000", b"2.500000"),
         (1, b"CL-COLOR", 2.5, b"2024-01-16 09:00:00"), (DOWN_ROW,), BASE_WALK, "", False),
        ("a code changed the dump does not show", BASE_DUMP, (1, b"CL-COLOX", 1.5, BASE_ROW[3]), (DOWN_ROW,),
         BASE_WALK, "", False),
        ("a figure's last bits, the record's data otherwise", BASE_DUMP, (1, b"CL-COLOR", 1.5000000001, BASE_ROW[3]),
         (DOWN_ROW,), BASE_WALK.replace(b"0011", b"0012"), "", True),
        ("a figure's last bits, the same record data", BASE_DUMP, (1, b"CL-COLOR", 1.5000000001, BASE_ROW[3]),
         (DOWN_ROW,), BASE_WALK, "", False),
        ("a date after 2038 clamped", BASE_DUMP.replace(b"2024.01.15", b"2049.01.15"),
         (1, b"CL-COLOR", 1.5, b"2038-01-19 03:14:07"), (DOWN_ROW,), BASE_WALK, "", False),
        ("a date after 2038 clamped, the record's data otherwise", BASE_DUMP.replace(b"2024.01.15", b"2049.01.15"),
         (1, b"CL-COLOR", 1.5, b"2038-01-19 03:14:07"), (DOWN_ROW,), BASE_WALK.replace(b"0011", b"0012"), "", False),
        ("a date after 2038 as 1986 with the message", BASE_DUMP.replace(b"2024.01.15", b"2049.01.15"),
         (1, b"CL-COLOR", 1.5, b"1986-01-01 00:00:00"), (DOWN_ROW,), BASE_WALK,
         "Date out of range in DBCLA\nDate was set to Jan 1st 1986 00:00:00", True),
        ("a date after 2038 as 1986 without the message", BASE_DUMP.replace(b"2024.01.15", b"2049.01.15"),
         (1, b"CL-COLOR", 1.5, b"1986-01-01 00:00:00"), (DOWN_ROW,), BASE_WALK, "", False),
        ("the down times lost, their records gone from the dump", BASE_DUMP.split(b"DBDWN")[0], BASE_ROW, (),
         BASE_WALK, "", False),
        ("a down time gained, its record new in the dump", BASE_DUMP + b"DBDWN [19:2]\n  STADWN=2024.03.11 00:00:00\n",
         BASE_ROW, (DOWN_ROW, (2, b"2024-03-11 00:00:00")), BASE_WALK, "", False),
        ("a down time lost, its start changed", BASE_DUMP.replace(b"2024.03.10", b"2099.03.10"), BASE_ROW, (),
         BASE_WALK, "", True),
        ("a down time lost, a kind changed to none the dump names", BASE_DUMP.replace(b"=Top level 2", b"="),
         BASE_ROW, (), BASE_WALK, "", True),
        ("a down time lost, another value changed", BASE_DUMP.replace(b"CL-COLOR", b"CL-COLOX"),
         (1, b"CL-COLOX", 1.5, BASE_ROW[3]), (), BASE_WALK, "", False),
    ]

    def test_a_cut_explains_nothing(self):
        # The engine shows the bytes a cut lost as zeros: the note emptied.
        dump = BASE_DUMP.replace(b"NOTCLA:Paint colours", b"NOTCLA:")
        note = {"M_NOTE": (["NOTEID", "NOTE"], [(1, b"Paint colours\n")])}
        for op, explained in (("write", True), ("cut", False)):
            with self.subTest(op):
                fields = whole.changed_fields({"op": op}, whole.dump_records(BASE_DUMP), whole.dump_records(dump),
                                              {}, {})
                self.assertEqual(whole.unexplained(note, {"M_NOTE": (["NOTEID", "NOTE"], [(1, b"\n")])}, fields,
                                                   "") == [], explained)

    def test_cases(self):
        for name, dump, row, down, walk, out, explained in self.CASES:
            with self.subTest(name):
                self.assertEqual(left(dump, row, down, walk, out) == [], explained, left(dump, row, down, walk, out))


class Carried(unittest.TestCase):
    def test_a_figure_that_moves_as_a_sum_or_a_remainder(self):
        # A team's tools left over after its entries' quantities: an entry's
        # quantity from 1 to 16385 leaves none; from 1 to 2, one fewer.
        entry = whole.Field("[32:2]", "QTYCMP=", "1", "16385")
        small = whole.Field("[32:2]", "QTYCMP=", "1", "2")
        for name, f, before, after, carried in (("down to 0", entry, 1, 0, True),
                                                ("by the change", small, 3, 2, True),
                                                ("by other than the change", small, 3, 1, False),
                                                ("in its proportion", whole.Field("[26:11]", "MULBOM=", "3.000000",
                                                                                  "3.007812"), 1.5, 1.50390625, True),
                                                ("to 0 from far above", small, 5, 0, False)):
            with self.subTest(name):
                self.assertEqual(whole.carried(before, after, f), carried)


    def test_rows_named_by_a_line_number_that_changed(self):
        # An order line's number 4 becomes 0: the rows of its steps, named by
        # the line's code, are lost; a figure of another record explains none.
        dump = BASE_DUMP + b"DBITM [37:7]\n  LINITM=4\n  PRIITM=3\n"
        steps = {"M_MOSTEP": (["MOSTEPID", "DESCRIPTION", "MOCODE", "NOTEID"], [(4, b"Cut tubes", b"CO-1001-4", 14)]),
                 "M_NOTE": (["NOTEID", "NOTE"], [(14, b"Use saw 2\n"), (15, b"Other\n")])}
        for name, was, changed, explained in (("its line number", b"LINITM=4", b"LINITM=0", True),
                                              ("another figure of the line", b"PRIITM=3", b"PRIITM=5", False)):
            with self.subTest(name):
                fields = whole.changed_fields({"op": "write"}, whole.dump_records(dump),
                                              whole.dump_records(dump.replace(was, changed)), {}, {})
                rows = {"M_MOSTEP": (steps["M_MOSTEP"][0], []), "M_NOTE": (["NOTEID", "NOTE"], [(15, b"Other\n")])}
                self.assertEqual(whole.unexplained(steps, rows, fields, "") == [], explained)
        # A note lost where no lost row referred to it is not explained.
        fields = whole.changed_fields({"op": "write"}, whole.dump_records(dump),
                                      whole.dump_records(dump.replace(b"LINITM=4", b"LINITM=0")), {}, {})
        rows = {"M_MOSTEP": steps["M_MOSTEP"], "M_NOTE": (["NOTEID", "NOTE"], [(14, b"Use saw 2\n")])}
        self.assertNotEqual(whole.unexplained(steps, rows, fields, ""), [])
        for text, number, held in ((b"CO-1001-4", "4", True), (b"CO-1001-14", "4", False), (b"4", "4", False)):
            with self.subTest(text=text):
                self.assertEqual(whole.code_of_number(text, number), held)

    def test_a_code_made_of_a_line_number(self):
        line = whole.Field("[37:1]", "LINITM=", "1", "0")
        for name, before, after, held in (("the number replaced", b"CO-1001-1", b"CO-1001-0", True),
                                          ("another part changed", b"CO-1001-1", b"CO-1002-1", False)):
            with self.subTest(name):
                self.assertEqual(whole.number_in_text(before, after, line), held)

    def test_a_product_of_a_float_changed_in_its_last_bits(self):
        # A block's multiplier 3.0 turned 3.0000002384 (the dump prints
        # 3.000000); the target holds half of it.
        multiplier = whole.Field("[26:11]", "MULBOM=", "3.000000", "3.000000")
        for name, after, within in (("half of it", 1.5000001192092896, True), ("another figure", 1.6, False)):
            with self.subTest(name):
                self.assertEqual(whole.within_print(1.5, after, multiplier), within)

    def test_a_figure_the_other_way_round_and_a_kind(self):
        factor = whole.Field("[18:2]", "MULUNT=", "0.001000", "0.000000")
        status = whole.Field("[37:9]", "STAITM=", "6", "0")
        for name, f, col, before, after, explained in (
                ("a unit's factor turned round", factor, "MULQTYUOM", 1000.0, 2.81474976710656e+17, True),
                ("a kind from a status", status, "FIRMALLOCTYPE", 3, 2, True),
                ("a figure from a status", status, "QTY", 3, 2, False)):
            with self.subTest(name):
                self.assertEqual(whole.derives(f.old, before, "", col) and whole.derives(f.new, after, "", col),
                                 explained)

    def test_rows_of_one_table_each_classed(self):
        # Two changed rows: the first's figure follows its explained value,
        # the second's moves as the remainder of the changed quantity.
        fields = [whole.Field("[32:2]", "QTYCMP=", "1", "16385"), whole.Field("[4:1]", "CODCLA=", "A-1", "A-2")]
        cols = ["ID", "CODE", "NAME", "LEFT", "RIGHT"]
        base = {"T": (cols, [(1, b"B", b"Y", 1, 1), (2, b"A-1", b"X", 5, 7)])}
        rows = {"T": (cols, [(1, b"B", b"Y", 0, 0), (2, b"A-2", b"X", 6, 7)])}
        self.assertEqual(whole.unexplained(base, rows, fields, ""), [])


class NamingCodes(unittest.TestCase):
    def test_a_code_that_names_another_record(self):
        dump = BASE_DUMP + b"DBAJS [6:3]\n  CODAJS=cl-color\n"
        # A setup named as its class (case aside) is the class's own.
        for name, naming in (("named as its class", True), ("a name of its own", False)):
            with self.subTest(name):
                base = dump if naming else dump.replace(b"cl-color", b"cl-other")
                changed = base.replace(b"CODAJS=cl-", b"CODAJS=xl-")
                fields = whole.changed_fields({"op": "xor"}, whole.dump_records(base), whole.dump_records(changed),
                                              {}, {})
                self.assertEqual(bool(whole.naming_codes(fields, whole.dump_records(base))), naming)


class Clock(unittest.TestCase):
    def test_only_the_runs_own_clock_is_masked(self):
        clock = whole.Clock()
        clock.start = time.mktime(time.strptime("2026-12-17 22:04:57", whole.DATE_FORMAT))
        clock.end = clock.start + 2
        rows = {"T": (["A"], [(b"2026-12-17 22:04:58",), (b"2026-12-17 22:04:00",), (b"2024-01-15 09:00:00",),
                              (b"2026-12-17 22:03:58",)])}
        self.assertEqual(sorted(map(repr, whole.masked(rows, clock)["T"][1])),
                         sorted(map(repr, [(whole.NOW,), (whole.NOW,), (b"2024-01-15 09:00:00",),
                                           (b"2026-12-17 22:03:58",)])))


if __name__ == "__main__":
    unittest.main()
