// The converter test support: a generated old database opens through the
// record layer, and a fresh target starts empty and is seen by the query
// helper as the connection under test commits.
#include <gtest/gtest.h>

#include "OldDb.h"
#include "SQLConnection.h"
#include "TestTarget.h"
#include "tdd_records.h"

namespace {

using duvodutest::OldDb;
using duvodutest::TestTarget;

TEST(TestSupport, HappyOpensAndAFreshTargetIsEmpty) {
  const OldDb happy = OldDb::Sample("happy");
  {
    auto open = happy.Open();
    EXPECT_TRUE(tdd_key_first(1000));  // the system record
    EXPECT_EQ(tdd_current_type(), 10001);
  }
  TestTarget target;
  EXPECT_EQ(SQLConnection::Current(), &target.Connection());
  EXPECT_EQ(target.Count("M_CALENDAR"), 0);
  target.Connection().ExecuteText("INSERT INTO M_NOTE (NOTEID, NOTE, NOTELENGTH) VALUES (7, NULL, 0)");
  target.Connection().Commit();
  const auto rows = target.Query("SELECT NOTEID, NOTE FROM M_NOTE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "7");
  EXPECT_FALSE(rows[0][1].has_value());
}

TEST(TestSupport, PythonBodyEditsTheSampleAndBadBodiesSayWhy) {
  const OldDb edited = OldDb::FromPython("empty", "db.set('cnt', rcd=2000)");
  EXPECT_NO_THROW(edited.Open());
  EXPECT_THROW(OldDb::FromPython("empty", "db.add('NOPE')"), std::runtime_error);
}

}  // namespace
