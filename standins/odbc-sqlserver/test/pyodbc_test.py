#!/usr/bin/python3
"""The stand-in driver under a standard ODBC client: Debian's python3-pyodbc,
which binds and fetches texts as SQL_C_WCHAR.

    pyodbc_test.py DRIVER_LIBRARY ADMIN_TOOL

Runs with the system's Python (the one python3-pyodbc is built for).
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

DRIVER, ADMIN = sys.argv[1], sys.argv[2]
del sys.argv[1:3]

FOLDER = tempfile.mkdtemp(prefix="pyo")
DATA = os.path.join(FOLDER, "data")
os.mkdir(DATA)
subprocess.run([ADMIN, "create-database", DATA, "scheduler"], check=True)
subprocess.run([ADMIN, "add-login", DATA, "tester"], input=b"Pw-1\n", check=True)
with open(os.path.join(FOLDER, "odbcinst.ini"), "w") as f:
    f.write("[SQL Server stand-in]\nDriver=%s\n" % DRIVER)
with open(os.path.join(FOLDER, "odbc.ini"), "w") as f:
    f.write("[standin]\nDriver=SQL Server stand-in\nDataDirectory=%s\nDatabase=scheduler\n" % DATA)
os.environ["ODBCSYSINI"] = FOLDER
os.environ["ODBCINI"] = os.path.join(FOLDER, "odbc.ini")

import pyodbc  # noqa: E402  (after the data source exists)

CONNECT = "DSN=standin;UID=tester;PWD=Pw-1"


class StandardClient(unittest.TestCase):
    def setUp(self):
        self.db = pyodbc.connect(CONNECT, autocommit=False)
        self.cur = self.db.cursor()

    def tearDown(self):
        self.db.rollback()
        self.db.close()

    def fresh_table(self, name, columns):
        self.cur.execute("DROP TABLE IF EXISTS %s" % name)
        self.cur.execute("CREATE TABLE %s (%s)" % (name, columns))

    def test_texts_with_quotes_and_latin1_round_trip(self):
        self.fresh_table("texts", "K INT, T VARCHAR(60)")
        values = ["O'Brien", 'say "yes"; --', "Zo\u00eb \u00c6r\u00f8sk\u00f8bing \u00f1 \u00ff",
                  "\u20ac 5 \u2013 \u2018q\u2019", "", "x" * 60]
        for k, v in enumerate(values):
            self.cur.execute("INSERT INTO texts VALUES (?, ?)", k, v)
        self.db.commit()
        rows = self.cur.execute("SELECT K, T FROM texts ORDER BY K").fetchall()
        self.assertEqual([r.T for r in rows], values)
        # A text parameter in a WHERE clause matches the stored text.
        self.assertEqual(self.cur.execute("SELECT K FROM texts WHERE T = ?", values[2]).fetchval(), 2)

    def test_null_text_reads_back_as_none(self):
        self.fresh_table("nulls", "K INT, T VARCHAR(10)")
        self.cur.execute("INSERT INTO nulls VALUES (?, ?)", 1, None)
        self.assertIsNone(self.cur.execute("SELECT T FROM nulls").fetchval())

    def test_long_text_reads_in_pieces(self):
        self.fresh_table("longs", "T TEXT")
        text = "\u00e9abc" * 1500
        self.cur.execute("INSERT INTO longs VALUES (?)", text)
        self.assertEqual(self.cur.execute("SELECT T FROM longs").fetchval(), text)

    def test_fast_executemany_commits_5000_rows(self):
        self.fresh_table("many", "I INT, T VARCHAR(40), F FLOAT, D DATETIME")
        self.db.commit()
        base = datetime.datetime(2024, 3, 1, 8, 0, 0)
        rows = [(i, "row %d \u00e4" % i, i / 8.0, base + datetime.timedelta(minutes=i)) for i in range(5000)]
        self.cur.fast_executemany = True
        self.cur.executemany("INSERT INTO many (I, T, F, D) VALUES (?, ?, ?, ?)", rows)
        self.db.commit()
        other = pyodbc.connect(CONNECT)
        try:
            back = [tuple(r) for r in other.cursor().execute("SELECT I, T, F, D FROM many ORDER BY I").fetchall()]
        finally:
            other.close()
        self.assertEqual(back, rows)

    def test_a_statement_the_stand_in_does_not_play_is_refused_natively(self):
        self.fresh_table("plain", "A INT")
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute("SELECT A FROM plain WITH (NOLOCK)")
        self.assertEqual(caught.exception.args[0], "42000")
        self.assertIn("(40517)", caught.exception.args[1])


if __name__ == "__main__":
    try:
        result = unittest.main(exit=False, verbosity=2).result
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)
