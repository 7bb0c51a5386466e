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
    # As a real server and its Linux driver: narrow text in the locale's code set.
    f.write("[realserver]\nDriver=SQL Server stand-in\nDataDirectory=%s\nDatabase=scheduler\nRealServer=Yes\n" % DATA)
os.environ["ODBCSYSINI"] = FOLDER
os.environ["ODBCINI"] = os.path.join(FOLDER, "odbc.ini")
os.environ["LC_ALL"] = "C.UTF-8"  # the locale a real-server data source reads narrow text in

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

    def test_values_the_server_refuses_are_refused_with_its_errors(self):
        self.fresh_table("strict", "K INT, T VARCHAR(5)")
        for sql, values, state, native in [
                ("INSERT INTO strict VALUES (?, ?)", (1, "sixsix"), "22001", "(8152)"),
                ("INSERT INTO strict VALUES (?, ?)", ("one", "a"), "22018", "(245)"),
                ("SELECT K FROM strict LIMIT 1", (), "42000", "(40517)")]:
            with self.subTest(sql=sql, values=values):
                with self.assertRaises(pyodbc.Error) as caught:
                    self.cur.execute(sql, *values)
                self.assertEqual(caught.exception.args[0], state)
                self.assertIn(native, caught.exception.args[1])

    def test_texts_compare_in_the_servers_default_collation(self):
        self.fresh_table("codes", "K INT, CODE VARCHAR(10)")
        self.cur.execute("INSERT INTO codes VALUES (1, 'abc')")
        self.assertEqual(self.cur.execute("SELECT K FROM codes WHERE CODE = ?", "ABC  ").fetchval(), 1)


class RealServer(unittest.TestCase):
    """A data source played as a real server and its Linux driver."""

    def setUp(self):
        self.db = pyodbc.connect("DSN=realserver;UID=tester;PWD=Pw-1", autocommit=True)
        self.cur = self.db.cursor()

    def tearDown(self):
        self.db.close()

    def test_accented_text_reads_back_through_narrow_utf8(self):
        self.cur.execute("DROP TABLE IF EXISTS accents")
        self.cur.execute("CREATE TABLE accents (T VARCHAR(30))")
        text = "Z\u00fcrich, \u00e9t\u00e9 \u00e0 l'\u0153uvre \u20ac"
        self.cur.execute("INSERT INTO accents VALUES (?)", text)
        self.db.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
        self.assertEqual(self.cur.execute("SELECT T FROM accents").fetchone()[0], text)
        self.assertEqual(self.cur.execute("SELECT DATALENGTH(T) FROM accents").fetchone()[0], len(text))

    def test_an_administrators_first_queries_are_answered_or_refused_as_listed(self):
        self.cur.execute("DROP TABLE IF EXISTS M_AREA")
        self.cur.execute("CREATE TABLE M_AREA (AREAID INT NOT NULL, CODE VARCHAR(50))")
        names = [r[0] for r in self.cur.execute("SELECT name FROM sys.tables WHERE name LIKE 'M[_]%'")]
        self.assertIn("M_AREA", names)
        columns = self.cur.execute("SELECT c.name FROM sys.columns c, sys.tables t WHERE c.object_id = t.object_id "
                                   "AND t.name = 'M_AREA' ORDER BY c.column_id").fetchall()
        self.assertEqual([r[0] for r in columns], ["AREAID", "CODE"])
        with self.assertRaises(pyodbc.Error) as caught:
            self.cur.execute("SELECT TOP 3 * FROM M_AREA")
        self.assertIn("SELECT TOP", caught.exception.args[1])
        self.assertIn("(40517)", caught.exception.args[1])
        run = subprocess.run(["isql", "-v", "-b", "realserver", "tester", "Pw-1"],
                             input="SELECT name FROM sys.tables\nSELECT TOP 1 name FROM sys.tables\n",
                             capture_output=True, text=True, timeout=60)
        self.assertIn("| M_AREA", run.stdout, run.stdout + run.stderr)
        self.assertIn("SELECT TOP", run.stdout + run.stderr)


class Catalog(unittest.TestCase):
    """The catalog functions, as clients list a database's tables and columns."""

    @classmethod
    def setUpClass(cls):
        cls.db = pyodbc.connect(CONNECT, autocommit=True)
        cur = cls.db.cursor()
        cur.execute("DROP TABLE IF EXISTS M_ITEM")
        cur.execute("CREATE TABLE M_ITEM (ITEMID INT NOT NULL, CODE VARCHAR(50), QTY FLOAT, "
                    "CREATIONDATE DATETIME, CONSTRAINT ITEM_P PRIMARY KEY (ITEMID))")
        cur.execute("CREATE UNIQUE INDEX CODEITEM_A ON M_ITEM (CODE)")
        cur.execute("CREATE INDEX ITEMDATE_I ON M_ITEM (CREATIONDATE, QTY)")

    @classmethod
    def tearDownClass(cls):
        cls.db.close()

    def test_tables_lists_the_users_tables_only(self):
        rows = self.db.cursor().tables().fetchall()
        names = [r.table_name for r in rows]
        self.assertIn("M_ITEM", names)
        self.assertIn("M_SEQUENCE", names)
        self.assertFalse([n for n in names if n.startswith("sqlite_") or n.startswith("standin_")], names)
        item = [r for r in rows if r.table_name == "M_ITEM"][0]
        self.assertEqual((item.table_cat, item.table_schem, item.table_type), ("scheduler", "dbo", "TABLE"))
        self.assertEqual([r.table_name for r in self.db.cursor().tables(table="m_it%")], ["M_ITEM"])
        self.assertEqual(self.db.cursor().tables(table="M_ITEM", tableType="VIEW").fetchall(), [])

    def test_columns_describe_each_column_as_its_result_column_does(self):
        cur = self.db.cursor()
        columns = cur.columns(table="M_ITEM").fetchall()
        self.assertEqual([(c.column_name, c.type_name, c.column_size, c.nullable, c.ordinal_position)
                          for c in columns],
                         [("ITEMID", "int", 10, 0, 1), ("CODE", "varchar", 50, 1, 2), ("QTY", "float", 15, 1, 3),
                          ("CREATIONDATE", "datetime", 19, 1, 4)])
        # The same type as a query's result column reports.
        described = {d[0]: d[1] for d in cur.execute("SELECT * FROM M_ITEM").description}
        for c in columns:
            self.assertEqual(described[c.column_name], {4: int, 12: str, 8: float, 93: datetime.datetime}[c.data_type])
        self.assertEqual([c.column_name for c in cur.columns(table="M_ITEM", column="C%")],
                         ["CODE", "CREATIONDATE"])

    def test_primary_keys_and_statistics(self):
        cur = self.db.cursor()
        self.assertEqual([(k.column_name, k.key_seq) for k in cur.primaryKeys("M_ITEM")], [("ITEMID", 1)])
        indexes = [(s.index_name, s.non_unique, s.ordinal_position, s.column_name)
                   for s in cur.statistics("M_ITEM") if s.type != 0]
        self.assertIn(("CODEITEM_A", 0, 1, "CODE"), indexes)
        self.assertIn(("ITEMDATE_I", 1, 2, "QTY"), indexes)
        unique = [s.index_name for s in cur.statistics("M_ITEM", unique=True) if s.type != 0]
        self.assertNotIn("ITEMDATE_I", unique)

    def test_isql_help_lists_the_columns(self):
        run = subprocess.run(["isql", "-b", "standin", "tester", "Pw-1"], input="help M_ITEM\n", capture_output=True,
                             text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        for column in ("ITEMID", "CODE", "QTY", "CREATIONDATE"):
            self.assertIn("| %s" % column, run.stdout)


if __name__ == "__main__":
    try:
        result = unittest.main(exit=False, verbosity=2).result
    finally:
        shutil.rmtree(FOLDER, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)
