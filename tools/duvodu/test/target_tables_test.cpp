// What the target does with the load, checked as its server checks it: a
// row that breaks a key and a table that cannot be emptied end the run,
// naming the constraint or the table, on both servers.
#include <gtest/gtest.h>

#include <string>

#include "KVCOREException.h"
#include "TargetTables.h"
#include "TestTarget.h"

namespace duvodu {

using duvodutest::TestTarget;

namespace {

const TestTarget::Flavour kFlavours[] = {TestTarget::Flavour::SqlServer, TestTarget::Flavour::Oracle};

std::string Name(TestTarget::Flavour f) { return f == TestTarget::Flavour::Oracle ? "Oracle" : "SQL Server"; }

// The message of what `run` raised; empty when it raised nothing.
template <class F>
std::string Raised(F run) {
  try {
    run();
  } catch (const KvException& e) {
    return e.what();
  }
  return "";
}

TEST(TargetTables, ARowLoadedWithoutItsParentEndsTheRunNamingTheConstraint) {
  for (const auto flavour : kFlavours) {
    SCOPED_TRACE(Name(flavour));
    TestTarget target(flavour);
    DisableConstraints();
    target.Execute("INSERT INTO M_ALLOWED (ALLOWEDFROMRSCID, ALLOWEDTORSCID) VALUES (41, NULL)");
    const std::string message = Raised([] { EnableConstraints(); });
    EXPECT_NE(message.find("ALLOWEDFROM_F"), std::string::npos) << message;
  }
}

TEST(TargetTables, KeysEnabledAfterALoadAreTrustedAgain) {
  TestTarget target;
  target.Execute("INSERT INTO M_RESOURCE (RESOURCEID) VALUES (41)");
  DisableConstraints();
  EXPECT_EQ(target.QueryValue("SELECT COUNT(*) FROM sys.foreign_keys WHERE is_disabled = 1 AND name = 'ALLOWEDFROM_F'"),
            "1");
  target.Execute("INSERT INTO M_ALLOWED (ALLOWEDFROMRSCID, ALLOWEDTORSCID) VALUES (41, 41)");
  EXPECT_EQ(Raised([] { EnableConstraints(); }), "");
  EXPECT_EQ(target.QueryValue("SELECT COUNT(*) FROM sys.foreign_keys WHERE is_not_trusted = 1"), "0");
  EXPECT_NE(target.QueryValue("SELECT COUNT(*) FROM sys.foreign_keys"), "0");
}

TEST(TargetTables, ATableThatCannotBeEmptiedEndsTheRunNamingIt) {
  for (const auto flavour : kFlavours) {
    SCOPED_TRACE(Name(flavour));
    TestTarget target(flavour);
    // As in a run, the keys are off first: Oracle refuses to truncate a table that an enabled
    // foreign key refers to.
    DisableConstraints();
    target.Execute("DROP TABLE M_WORKSHIFT");
    const std::string message = Raised([] { TruncateAllTargetTables(); });
    EXPECT_NE(message.find("M_WORKSHIFT"), std::string::npos) << message;
  }
}

}  // namespace

}  // namespace duvodu
