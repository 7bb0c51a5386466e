#pragma once
// The frame's tests over one generated old database (four calendars with
// notes of several shapes, one line item without an order) and a stand-in
// target in the converter fixture; each test starts with a fresh run and no
// notes or calendars.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ConverterFixture.h"
#include "ConverterWalks.h"
#include "OldSchema.h"

namespace duvodu {

namespace duvodutest {

class FrameWithOldDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ =
        new ConverterFixture(OldDb::FromPython("empty",
                                               "db.add('HOR', 'h_two', cod='N2', note='a' * 10 + '\\n' + 'b' * 10)\n"
                                               "db.add('HOR', 'h_wrap', cod='N78', note='c' * 78 + '\\n' + 'd' * 5)\n"
                                               "db.add('HOR', 'h_long', cod='N2500', note='e' * 2500)\n"
                                               "db.add('HOR', 'h_none', cod='N0')\n"
                                               "db.add('ITM', 'li_alone', lin=7)\n"));
    target_ = &fixture_->Target();
  }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
    target_ = nullptr;
  }
  // Each test (or each case of one that calls it again) starts with a new
  // run's state and no notes or calendars.
  void SetUp() override {
    fixture_->Restart();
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

  inline static ConverterFixture* fixture_ = nullptr;
  inline static TestTarget* target_ = nullptr;
};

}  // namespace duvodutest

}  // namespace duvodu
