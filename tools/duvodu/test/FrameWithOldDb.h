#pragma once
// The frame's tests over one generated old database (four calendars with
// notes of several shapes, one line item without an order) and a stand-in
// target; each test starts with a fresh run and no notes or calendars.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ConverterWalks.h"
#include "ExecPoint.h"
#include "TestRun.h"
#include "IdHashTable.h"
#include "Notes.h"
#include "OldDb.h"
#include "OldSchema.h"
#include "SequenceTable.h"
#include "TargetTables.h"
#include "TestTarget.h"

namespace duvodutest {

class FrameWithOldDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new OldDb(OldDb::FromPython("empty",
                                      "db.add('HOR', 'h_two', cod='N2', note='a' * 10 + '\\n' + 'b' * 10)\n"
                                      "db.add('HOR', 'h_wrap', cod='N78', note='c' * 78 + '\\n' + 'd' * 5)\n"
                                      "db.add('HOR', 'h_long', cod='N2500', note='e' * 2500)\n"
                                      "db.add('HOR', 'h_none', cod='N0')\n"
                                      "db.add('ITM', 'li_alone', lin=7)\n"));
    open_ = db_->Open().release();
    target_ = new TestTarget();
  }
  static void TearDownTestSuite() {
    delete target_;
    delete open_;
    delete db_;
  }
  void SetUp() override {
    ResetNotes(
        duvodutest::CurrentTestRun());  // a test may set up again: the notes must not keep the counter it replaces
    InitSequenceTable(duvodutest::CurrentTestRun(), TargetTableList());
    CreateIdHashTable();
    for (const char* table : {"M_NOTE", "M_CALENDAR"}) target_->Execute(std::string("DELETE FROM ") + table);
  }

  // The HOR records in slot order with their codes.
  static std::vector<std::pair<db_address, std::string>> Calendars() {
    std::vector<std::pair<db_address, std::string>> out;
    ForEachRecord(oldrec::kDbhor, [&](OldRecord& r) {
      out.emplace_back(r.Address(), r.RawText(oldrec::dbhor::kCodhor, oldrec::dbhor::kCodhorSize));
    });
    return out;
  }

  inline static OldDb* db_ = nullptr;
  inline static OldDb::OpenDatabase* open_ = nullptr;
  inline static TestTarget* target_ = nullptr;
  TestRun run_;  // each test starts with a new run's state
};

}  // namespace duvodutest
