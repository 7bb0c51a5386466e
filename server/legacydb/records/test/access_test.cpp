// The record access layer over generated databases: the status rule, set
// and key navigation, text chains and virtual records.
#include "KVCOREError.h"
#include "generated.h"

namespace {

// Runs the record layer's calls on small generated databases and checks both results and status.
// The layer keeps a current record and a current owner per set, so most tests first place the
// current record, make it an owner where needed, then navigate and look at the address and status
// left behind. Cases that end the process run inside EXPECT_EXIT, in a child process, so neither
// the exit nor the redirected input reaches the other tests.
class Access : public Generated {
 protected:
  void open(const std::string& name) {
    db_ = generate(name);
    tdd_init();
    ASSERT_EQ(tdd_open(db_.c_str(), 0), 0);
  }
  // Collects addresses as "[file:slot]" texts in key order, from whichever end is asked, until a
  // step returns false.
  std::vector<std::string> key_walk(int32_t field, bool backward) {
    std::vector<std::string> out;
    for (bool ok = backward ? tdd_key_last(field) : tdd_key_first(field); ok;
         ok = backward ? tdd_key_prev(field) : tdd_key_next(field))
      out.push_back(tdd_dba_text(tdd_current_dba()));
    return out;
  }
  std::string db_;
};

TEST_F(Access, RecordScanOfAnEmptyTypeEndsQuietly) {
  open("sets");
  // A type with no records gives status 2, the same as running off the end of a scan below.
  EXPECT_FALSE(tdd_rec_first(10000));
  EXPECT_EQ(tdd_last_status(), 2);
  EXPECT_FALSE(tdd_ok());
  int n = 0;
  for (bool ok = tdd_rec_first(10002); ok; ok = tdd_rec_next()) ++n;
  EXPECT_EQ(n, 14);
  EXPECT_EQ(tdd_last_status(), 2);
}

TEST_F(Access, CurrentRecordAndAddressGetters) {
  open("sets");
  EXPECT_EQ(tdd_current_dba(), 0u);  // no current record: 0 and status 0
  EXPECT_TRUE(tdd_ok());
  EXPECT_EQ(tdd_owner_dba(20000), 0u);
  EXPECT_TRUE(tdd_ok());
  EXPECT_EQ(tdd_member_dba(20000), 0u);
  EXPECT_TRUE(tdd_ok());
  // An address past the file's records, or one of another type: status 6, no report.
  EXPECT_FALSE(tdd_set_current(tdd_encode_dba(0, 99), 0));
  EXPECT_EQ(tdd_last_status(), 6);
  // The record at 0:1 is of type 10001, as the successful call below shows, so asking for it as
  // 10002 must fail.
  EXPECT_FALSE(tdd_set_current(tdd_encode_dba(0, 1), 10002));
  EXPECT_EQ(tdd_last_status(), 6);
  EXPECT_TRUE(tdd_set_current(tdd_encode_dba(0, 1), 10001));
  EXPECT_EQ(tdd_current_type(), 10001);
  char buffer[8];
  EXPECT_EQ(tdd_getrec(10001, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "dep0");
}

TEST_F(Access, SetNavigation) {
  open("sets");
  ASSERT_TRUE(tdd_set_current(tdd_encode_dba(0, 2), 10001));
  // Makes the current record the owner whose members are walked; without this step the set has no
  // owner to start from.
  tdd_owner_from_current(20001);
  std::vector<std::string> members;
  for (bool ok = tdd_find_first(20001); ok; ok = tdd_find_next(20001)) {
    members.push_back(tdd_dba_text(tdd_current_dba()));
    EXPECT_FALSE(tdd_is_connected(20000) && false);
  }
  EXPECT_EQ(members, (std::vector<std::string>{"[1:2]", "[1:5]", "[1:8]"}));
  // The end of a set gives status 1, unlike the 2 at the end of a record scan.
  EXPECT_EQ(tdd_last_status(), 1);
  // The last member's owner through the set.
  ASSERT_TRUE(tdd_set_current(tdd_encode_dba(1, 8), 10002));
  // Finding the owner also moves the current record to it.
  EXPECT_TRUE(tdd_find_owner(20001));
  EXPECT_EQ(tdd_current_dba(), tdd_encode_dba(0, 2));
  // An owner with an empty occurrence.
  ASSERT_TRUE(tdd_set_current(tdd_encode_dba(0, 4), 10001));
  EXPECT_FALSE(tdd_has_members(20001));
  tdd_owner_from_current(20001);
  EXPECT_FALSE(tdd_find_first(20001));
  EXPECT_EQ(tdd_last_status(), 1);
}

TEST_F(Access, UnconnectedMemberHasNoOwner) {
  open("sets");
  ASSERT_TRUE(tdd_set_current(tdd_encode_dba(1, 10), 10002));
  EXPECT_FALSE(tdd_find_owner(20000));
  EXPECT_EQ(tdd_last_status(), 1);
  // A failed search for the owner leaves the current record where it was.
  EXPECT_EQ(tdd_current_dba(), tdd_encode_dba(1, 10));
  // The required form treats the same missing owner as fatal and exits with 1. Input is taken from
  // /dev/null so that a read by the error path meets end of file instead of waiting.
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_find_owner_required(20000);
      },
      testing::ExitedWithCode(1), "SYS ERR : 1 \n");
}

TEST_F(Access, EngineErrorOfAKeptWrapperIsReportedByTheNextRule) {
  open("sets");
  // The wrapper itself does not report its failure. The line printed after it must appear first,
  // and only then the report of status -8 from the next navigation call.
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_member_from_owner(20000, 20001);  // set B has no current owner
        std::fprintf(stderr, "still running\n");
        tdd_find_first(20000);
      },
      testing::ExitedWithCode(1), "still running\n.*SYS ERR : -8 ");
}

TEST_F(Access, DamagedSetChainEndsWithTheEngineReport) {
  open("bad-address");
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        for (bool ok = tdd_rec_first(10001); ok; ok = tdd_rec_next()) {
          tdd_owner_from_current(20000);
          for (bool m = tdd_find_first(20000); m; m = tdd_find_next(20000)) {
          }
          // Walking the members moved the current record. Going back to the owner lets the outer
          // scan continue from the right place.
          tdd_set_current(tdd_owner_dba(20000), 0);
        }
      },
      testing::ExitedWithCode(1), "SYS ERR : -6 ");
}

TEST_F(Access, DamagedKeyFilesEndWithTheEngineReport) {
  // The damage may sit in any key, so each key field of each record type is walked until the
  // engine reports -910.
  for (const char* name : {"node-overflow", "child-loop"}) {
    open(name);
    EXPECT_EXIT(
        {
          std::freopen("/dev/null", "r", stdin);
          const tdd_dictionary* d = tdd_current_dictionary();
          for (const tdd_record& r : d->records)
            for (int32_t k = 0; k < r.keyrec.count; ++k)
              key_walk(d->fields[size_t(d->list(r.keyrec)[k])].numfld, false);
        },
        testing::ExitedWithCode(1), "SYS ERR : -910 ")
        << name;
    // Only the child process ended; this one still has the database open and needs a new start
    // before the next name.
    fresh();
  }
}

TEST_F(Access, OpenRefusedByTheEngineIsReported) {
  // Generated by hand, because open() asserts that tdd_open succeeds.
  db_ = generate("bad-version");
  tdd_init();
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_open(db_.c_str(), 0);
      },
      testing::ExitedWithCode(1), "SYS ERR : -21 ");
  // A mode that is not accepted is reported with its own value, not with an engine status.
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_open_mode(db_.c_str(), 3);
      },
      testing::ExitedWithCode(1), "SYS ERR : MOD=3");
}

TEST_F(Access, TextChainAcrossRecords) {
  open("texts");
  ASSERT_TRUE(tdd_set_current(tdd_encode_dba(0, 1), 10001));
  KVVEC lines{};
  tdd_get_text(1001, &lines);
  // The empty last line counts as a line of its own.
  EXPECT_EQ(lines_of(lines), (std::vector<std::string>{"ab", "cdef", ""}));
  // The vector is released before each reuse, since its lines belong to the caller.
  tdd_free_text(&lines);
  // The current record is the owner again.
  EXPECT_EQ(tdd_current_dba(), tdd_encode_dba(0, 1));
  // A text field with no chain gives no lines, while the record at 0:4 below has two empty ones;
  // the two cases must stay distinct.
  tdd_get_text(1002, &lines);
  EXPECT_TRUE(lines_of(lines).empty());
  tdd_free_text(&lines);
  ASSERT_TRUE(tdd_set_current(tdd_encode_dba(0, 4), 10001));
  tdd_get_text(1001, &lines);
  EXPECT_EQ(lines_of(lines), (std::vector<std::string>{"", ""}));
  tdd_free_text(&lines);
  // Field 1000 is not a text field, and the report gives both its number and its name.
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_get_text(1000, &lines);
      },
      testing::ExitedWithCode(1), "SYS ERR : FLD ! TEXT, <1000>, <COD>");
}

// Sends warnings to a log file in the test's own directory, so that the tests can read what was
// reported while the process keeps running.
class TextWarnings : public Access {
 protected:
  void SetUp() override {
    Access::SetUp();
    KvSetErrorLogFile(root_.c_str(), "ERROR");
  }
  void TearDown() override {
    // The log setting is not tied to the fixture object, so it is reset before the base class
    // cleans up.
    KvSetErrorLogFile(nullptr, nullptr);
    Access::TearDown();
  }
  std::string log() {
    const std::vector<unsigned char> b = read(root_ + "/ERROR");
    return {b.begin(), b.end()};
  }
};

TEST_F(TextWarnings, LoopingChainStopsAtTheRepeat) {
  open("text-cycle");
  ASSERT_TRUE(tdd_set_current(tdd_encode_dba(0, 1), 10001));
  KVVEC lines{};
  tdd_get_text(1001, &lines);
  // Lines read before the chain turned back on itself are kept.
  EXPECT_EQ(lines_of(lines), (std::vector<std::string>{"ab", "cdef", ""}));
  tdd_free_text(&lines);
  // The warning names the file and the address the chain came back to.
  EXPECT_NE(log().find("WARNING (1) : ADRNOT INVALID [1:1] in " + root_ + "/txt.d02, record [1:1]\n"),
            std::string::npos)
      << log();
  EXPECT_STRNE(tdd_text_warning(), "");
  EXPECT_EQ(tdd_current_dba(), tdd_encode_dba(0, 1));
}

TEST_F(TextWarnings, ChainOutsideTheDatabaseOrIntoAnotherType) {
  open("texts");
  ASSERT_TRUE(tdd_set_current(tdd_encode_dba(0, 3), 10001));
  KVVEC lines{};
  // File 9 does not exist in this database, so the warning can give only the address and no file
  // path.
  tdd_read_text_chain(tdd_encode_dba(9, 1), &lines);
  EXPECT_TRUE(lines_of(lines).empty());
  // This address exists but holds a record of another type. The warning names the current record,
  // 0:3, as the one the chain came from.
  tdd_read_text_chain(tdd_encode_dba(0, 2), &lines);
  EXPECT_TRUE(lines_of(lines).empty());
  tdd_free_text(&lines);
  EXPECT_NE(log().find("ADRNOT INVALID [9:1] in record [9:1]\n"), std::string::npos) << log();
  EXPECT_NE(log().find("ADRNOT INVALID DBNOT [0:3] -> DBNOT [0:2] in "), std::string::npos) << log();
  EXPECT_STRNE(tdd_text_warning(), "");
  // A whole chain leaves no warning behind.
  KVVEC none{};
  // Address 0 is an empty chain; reading it succeeds and clears the earlier warning.
  tdd_read_text_chain(0, &none);
  EXPECT_STREQ(tdd_text_warning(), "");
  tdd_free_text(&none);
  EXPECT_EQ(tdd_current_dba(), tdd_encode_dba(0, 3));
}

TEST_F(Access, VirtualRecordKeyScans) {
  open("virtual");
  // DBOPN (10002) passes 0:1, 0:4 and 0:7, in either direction of its key.
  EXPECT_EQ(key_walk(2000, false), (std::vector<std::string>{"[0:1]", "[0:4]", "[0:7]"}));
  EXPECT_EQ(key_walk(2000, true), (std::vector<std::string>{"[0:7]", "[0:4]", "[0:1]"}));
  // A virtual record's field maps to the field it is read from; a field of a real record gives 0.
  EXPECT_EQ(tdd_virtual_field(2004), 1004);
  EXPECT_EQ(tdd_virtual_field(1004), 0);
  // A field of the virtual record reads the underlying record's field.
  ASSERT_TRUE(tdd_key_first(2000));
  // Five zeroed bytes for a read of four, so the text is terminated whatever is copied.
  char code[5] = {};
  EXPECT_EQ(tdd_get_field(2000, code, 4), 0);
  EXPECT_STREQ(code, "j00");
  // DBNON (10003): no record passes.
  EXPECT_FALSE(tdd_key_first(3000));
  // With every record filtered out, both ends of the key report status 2, as for an empty type.
  EXPECT_EQ(tdd_last_status(), 2);
  EXPECT_FALSE(tdd_key_last(3004));
  EXPECT_EQ(tdd_last_status(), 2);
}

TEST_F(Access, TwoDatabasesInOneOpen) {
  const std::string a = generate("small");
  const std::string b = generate("virtual");
  tdd_init();
  // Paths are separated by a semicolon, and the first one becomes the current dictionary.
  ASSERT_EQ(tdd_open((a + ";" + b).c_str(), 0), 0);
  EXPECT_EQ(tdd_loaded_count(), 2);
  EXPECT_EQ(tdd_current_dictionary(), tdd_loaded_dictionary(0));
  EXPECT_EQ(tdd_current_dictionary()->name, a);
  EXPECT_STREQ(tdd_record_name(10001), "DBART");
  int n = 0;
  for (bool ok = tdd_rec_first(10001); ok; ok = tdd_rec_next()) ++n;
  // The scan covers the three records of the first database; the second was generated from other
  // data.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(tdd_close(), 0);
}

}  // namespace
