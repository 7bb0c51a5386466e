// Open and close, the activity file, the environment and path rules.
#include "engine_state.h"
#include "fixture.h"
#include "os_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

using namespace fixture;

namespace {

class OpenTest : public EngineTest {};

TEST_F(OpenTest, ActivityFileCountsTheUserWhileOpen) {
  School().write(dir.path());
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  Bytes taf = read_file(dir / "torvel.taf");
  ASSERT_EQ(taf.size(), 486u);
  EXPECT_EQ(taf[0], 4);  // communication type
  EXPECT_EQ(taf_users(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&taf[4])), "lockmgr");
  // A second open closes the first: the count goes down and up again.
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(taf_users(), 1);
  ASSERT_EQ(trv_close(), 0);
  EXPECT_EQ(taf_users(), 0);
}

TEST_F(OpenTest, ExistingUsersOfTheSameManagerAreCounted) {
  School().write(dir.path());
  Bytes taf(486, 0);
  put16(taf, 0, 4);
  put16(taf, 2, 1);
  put_text(taf, 4, "lockmgr");
  write_file(dir / "torvel.taf", taf);
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(taf_users(), 2);
  trv_close();
  EXPECT_EQ(taf_users(), 1);
}

TEST_F(OpenTest, AnotherLockManagerIsRefusedAndTheFileKept) {
  School().write(dir.path());
  Bytes taf(486, 0);
  put16(taf, 0, 4);
  put16(taf, 2, 1);
  put_text(taf, 4, "othermgr");
  write_file(dir / "torvel.taf", taf);
  EXPECT_EQ(trv_open(db_path().c_str(), "o"), -944);
  EXPECT_EQ(reports(), std::vector<int>{-944});
  EXPECT_EQ(read_file(dir / "torvel.taf"), taf);
  EXPECT_EQ(trv_current_dba(nullptr, 0), -1);  // nothing is open
}

// A commit of the old product lists its transaction log before its pages
// reach the files: whether users are registered or not, the open refuses
// the database, names the log and leaves the activity file as it was.
TEST_F(OpenTest, ListedTransactionLogIsRefusedAndTheFileKept) {
  School().write(dir.path());
  for (const int users : {0, 1}) {
    SCOPED_TRACE(users);
    Bytes taf(486, 0);
    put16(taf, 0, 4);
    put16(taf, 2, users);
    put_text(taf, 4, "lockmgr");
    put16(taf, 52, 1);
    put_text(taf, 54, "trn7.log");
    write_file(dir / "torvel.taf", taf);
    static std::string text;
    trv_set_error_hook([](int32_t code, const char* t) {
      reports().push_back(code);
      text = t;
    });
    reports().clear();
    EXPECT_EQ(trv_open(db_path().c_str(), "o"), -943);
    EXPECT_EQ(reports(), std::vector<int>{-943});
    EXPECT_EQ(text,
              "the old product must recover the database first: its activity file lists the transaction log "
              "trn7.log");
    EXPECT_EQ(read_file(dir / "torvel.taf"), taf);
    EXPECT_EQ(trv_current_dba(nullptr, 0), -1);  // nothing is open
  }
}

TEST_F(OpenTest, UnusableActivityFileIsReportedOnce) {
  School().write(dir.path());
  mkdir((dir / "torvel.taf").c_str(), 0777);  // a folder where the file belongs
  EXPECT_EQ(trv_open(db_path().c_str(), "o"), -907);
  EXPECT_EQ(reports(), std::vector<int>{-907});
}

TEST_F(OpenTest, FailedOpenAfterRegistrationLeavesNoUser) {
  School().write(dir.path());
  // The log name DBLOG + user name + ".log" passes 49 characters only
  // once the user is registered.
  setenv("DBLOG", std::string(44, 'l').append("/").c_str(), 1);
  EXPECT_EQ(trv_open(db_path().c_str(), "o"), -35);
  EXPECT_EQ(taf_users(), 0);
}

TEST_F(OpenTest, OpenTypeLetters) {
  School().write(dir.path());
  EXPECT_EQ(trv_open(db_path().c_str(), "q"), -11);
  EXPECT_EQ(trv_open(db_path().c_str(), "s"), -34);  // no DBUSERID
  // Shared and exclusive access need a lock manager, which is not built.
  setenv("DBUSERID", "conv", 1);
  EXPECT_EQ(trv_open(db_path().c_str(), "s"), -54);
  EXPECT_EQ(trv_open(db_path().c_str(), "x"), -54);
  trv_reset_for_tests();
  EXPECT_EQ(trv_open(db_path().c_str(), "s"), -53);
  for (const char* t : {"n", "o", "t"}) {
    EXPECT_EQ(trv_open(db_path().c_str(), t), 0) << t;
    EXPECT_EQ(trv_close(), 0);
  }
}

TEST_F(OpenTest, LockCommAfterOpenIsRefused) {
  School().write(dir.path());
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(trv_lock_comm(4), -1);
  EXPECT_EQ(trv_lock_comm(7), -1);
  trv_close();
  EXPECT_EQ(trv_lock_comm(7), -51);
  EXPECT_EQ(trv_lock_comm(0), 0);
  EXPECT_FALSE(trv::engine().options & trv::OPT_SYNC);
  setenv("SYNCFILES", "", 1);
  EXPECT_EQ(trv_lock_comm(4), 0);
  EXPECT_TRUE(trv::engine().options & trv::OPT_SYNC);  // files are synced before they close
}

TEST_F(OpenTest, DictionaryVersionWithoutEndByteIsRefused) {
  School s;
  s.dbd.version = {'V', '3', '.', '0', '0', 0};
  s.write(dir.path());
  EXPECT_EQ(trv_open(db_path().c_str(), "o"), -21);
  EXPECT_EQ(taf_users(), -1);  // refused before registration: no activity file
}

// Tables whose indexes or offsets do not fit are refused at open, before
// any of them is used.
TEST_F(OpenTest, InconsistentDictionaryIsRefused) {
  struct Case {
    const char* what;
    void (*spoil)(Dbd&);
  };
  const Case cases[] = {
      {"field past its slot", [](Dbd& d) { put16(d.t[2][1], 14, 28); }},
      {"record in a key file", [](Dbd& d) { put16(d.t[1][1], 0, 2); }},
      {"slot longer than the file's slots", [](Dbd& d) { put16(d.t[1][2], 2, 41); }},
      {"set pointer past the owner's slot", [](Dbd& d) { put16(d.t[3][0], 4, 20); }},
      {"member past the member table", [](Dbd& d) { put16(d.t[3][0], 8, 2); }},
      {"key file that is a data file", [](Dbd& d) { put16(d.t[2][0], 10, 1); }},
      {"key longer than the key entry", [](Dbd& d) { put16(d.t[2][0], 2, 13); }},
      {"key component outside the key", [](Dbd& d) { put16(d.t[6][1], 4, 6); }},
      {"slots overflow the page", [](Dbd& d) { put16(d.t[0][0], 52, 7); }},
      {"key node of one entry", [](Dbd& d) { put16(d.t[0][2], 52, 1); }},
      {"negative count",
       [](Dbd& d) {
         d.t[5].clear();
         d.page_size = 512;
       }},
  };
  for (const Case& c : cases) {
    School s;
    c.spoil(s.dbd);
    s.write(dir.path());
    Bytes b = s.dbd.bytes();
    if (std::string(c.what) == "negative count") {
      put16(b, 18, -1);
      write_file(dir / "school.dbd", b);
    }
    EXPECT_EQ(trv_open(db_path().c_str(), "o"), -21) << c.what;
  }
  School s;
  s.write(dir.path());
  Bytes b = s.dbd.bytes();
  b.resize(b.size() - 3);  // a table cut short
  write_file(dir / "school.dbd", b);
  EXPECT_EQ(trv_open(db_path().c_str(), "o"), -21);
}

TEST_F(OpenTest, NameLimitsAreReported) {
  EXPECT_EQ(trv_open((std::string(40, 'd') + "/" + std::string(8, 'n')).c_str(), "o"), -35);
  EXPECT_EQ(trv_open("abcdefghijkl", "o"), -35);
  EXPECT_EQ(trv_open((std::string(33, 'd') + "/x").c_str(), "o"), -35);
  EXPECT_EQ(reports(), (std::vector<int>{-35, -35, -35}));
  EXPECT_EQ(trv_open("nosuchdb", "o"), -4);
}

// DBDPATH places a bare item's dictionary; a rooted item ignores it. The
// data files resolve against the item's directory.
TEST_F(OpenTest, DictionarySearchPath) {
  mkdir((dir / "a").c_str(), 0777);
  mkdir((dir / "b").c_str(), 0777);
  School().write(dir / "a", "one");
  School().write(dir / "b", "two");
  // Both dictionaries name a.dat, b.dat, k.key without a directory.
  ASSERT_EQ(chdir((dir / "b").c_str()), 0);
  setenv("DBDPATH", ((dir / "a") + ";" + (dir / "b")).c_str(), 1);
  EXPECT_EQ(trv_open("one;two", "o"), 0);
  trv_db_facts f{};
  EXPECT_EQ(trv_database_facts(&f, 1), 0);
  EXPECT_EQ(f.records, 3);
  trv_close();
  trv_reset_for_tests();
  trv_lock_comm(4);
  setenv("DBDPATH", "/nonexistent", 1);
  EXPECT_EQ(trv_open(((dir / "a") + "/one").c_str(), "o"), 0);
  trv_close();
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(OpenTest, EnvironmentIsFixedByTheFirstOpen) {
  School().write(dir.path());
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  trv_close();
  setenv("DBTAF", (dir / "other.taf").c_str(), 1);
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(taf_users(), 1);
  trv_close();
  struct stat st;
  EXPECT_NE(stat((dir / "other.taf").c_str(), &st), 0);
}

TEST_F(OpenTest, EnvironmentValues) {
  School().write(dir.path());
  setenv("DBUSERID", "old db", 1);
  EXPECT_EQ(trv_open(db_path().c_str(), "o"), -42);
  setenv("DBUSERID", "", 1);
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(trv::engine().log_name, ".log");
  trv_close();
  trv_reset_for_tests();
  unsetenv("DBUSERID");
  setenv("CTBPATH", "C:", 1);
  setenv("DBTAF", (dir / "mine.taf").c_str(), 1);
  trv_lock_comm(4);
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(trv::engine().env.ctbpath, "C:");
  EXPECT_EQ(trv::engine().env.userid, "torvel");
  EXPECT_EQ(trv::engine().env.dbtaf, dir / "mine.taf");
  trv_close();
  trv_reset_for_tests();
  setenv("CTBPATH", "ctb", 1);
  setenv("DBTAF", std::string(40, 'x').append("/").c_str(), 1);
  EXPECT_EQ(trv_open(db_path().c_str(), "o"), -35);  // the taf path would pass 47 characters
  EXPECT_EQ(trv::engine().env.ctbpath, "ctb/");
}

TEST_F(OpenTest, TwoDatabasesKeepTheirOwnCurrentRecord) {
  mkdir((dir / "a").c_str(), 0777);
  mkdir((dir / "b").c_str(), 0777);
  School().write(dir / "a", "one");
  School().write(dir / "b", "two");
  ASSERT_EQ(trv_open(((dir / "a/one") + ";" + (dir / "b/two")).c_str(), "o"), 0);
  ASSERT_EQ(trv_record_first(10001, 0), 0);
  ASSERT_EQ(trv_record_first(10002, 1), 0);
  db_address d = 0;
  EXPECT_EQ(trv_current_dba(&d, 1), 0);
  EXPECT_EQ(d, dba(1, 1));
  EXPECT_EQ(trv_current_dba(&d, 0), 0);
  EXPECT_EQ(d, dba(0, 1));
  EXPECT_EQ(trv_set_db(1), 0);
  EXPECT_EQ(trv_current_dba(&d, -1), 0);
  EXPECT_EQ(d, dba(1, 1));
  EXPECT_EQ(trv_set_db(2), -4);
  EXPECT_EQ(trv_current_dba(&d, 2), -4);
}

TEST_F(OpenTest, ByteLocksBelongToTheOpenFile) {
  const std::string path = dir / "lock";
  write_file(path, Bytes(16, 0));
  int a = trv::os::open_read_write(path.c_str(), false);
  int b = trv::os::open_read_write(path.c_str(), false);
  EXPECT_EQ(trv_lock_bytes(a, 1, 1), 0);
  EXPECT_EQ(trv_lock_bytes(b, 1, 1), -1);
  lseek(a, 0, SEEK_SET);
  EXPECT_EQ(trv_lock_bytes(a, 0, 1), 0);
  EXPECT_EQ(trv_lock_bytes(b, 1, 1), 0);
  EXPECT_EQ(trv_lock_bytes(b, 9, 1), -1);
  close(a);
  close(b);
}

}  // namespace

namespace {

// A program that exits while the database is open is removed from the
// activity file all the same.
TEST_F(OpenTest, ExitWithoutCloseRemovesTheUser) {
  School().write(dir.path());
  EXPECT_EXIT(
      {
        trv_open(db_path().c_str(), "o");
        std::exit(taf_users() == 1 ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(taf_users(), 0);
}

}  // namespace

namespace {

TEST_F(OpenTest, RenamedFiles) {
  School s;
  s.write(dir.path());
  write_file(dir / "c.dat", s.classes.bytes());
  unlink((dir / "a.dat").c_str());
  EXPECT_EQ(d_renfile("school", 0, (dir / "c.dat").c_str()), 0);
  ASSERT_EQ(trv_open(db_path().c_str(), "o"), 0);
  EXPECT_EQ(trv_record_first(10001, 0), 0);
  EXPECT_EQ(d_renfile("school", 0, "d.dat"), -1);
  EXPECT_EQ(trv_status, 0);
  trv_close();
  EXPECT_EQ(d_renfile("school", 5, "d.dat"), 0);
  EXPECT_EQ(trv_open(db_path().c_str(), "o"), -36);
  EXPECT_EQ(d_renfile("school", 1, std::string(48, 'x').c_str()), -35);
}

}  // namespace

namespace {

// A damaged dictionary can give a field three dimensions whose product no
// int holds; the count saturates instead of overflowing.
TEST(ElementCount, ProductOfTheDimensionsUpToTheFirstZero) {
  struct Case {
    int16_t dims[3];
    int count;
  };
  const Case cases[] = {
      {{0, 0, 0}, 1},
      {{3, 0, 5}, 3},
      {{4, 5, 6}, 120},
      {{32767, 32767, 0}, 32767 * 32767},
      {{32767, 32767, 32767}, INT32_MAX},
      {{32767, 32767, 3}, INT32_MAX},
  };
  for (const Case& c : cases) {
    trv::FieldEntry f{};
    std::copy(std::begin(c.dims), std::end(c.dims), std::begin(f.dim));
    EXPECT_EQ(trv::element_count(f), c.count) << c.dims[0] << "x" << c.dims[1] << "x" << c.dims[2];
  }
}

}  // namespace
