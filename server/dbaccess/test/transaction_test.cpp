// Transaction scopes as the server sees them: how often they commit and roll back.
#include <stdexcept>

#include "RecordingFixture.h"
#include "SQLException.h"
#include "SQLTransaction.h"

namespace {

class TransactionTest : public RecordingTest {
 protected:
  size_t Commits() const { return MainCalls("Commit").size(); }
  size_t Rollbacks() const { return MainCalls("Rollback").size(); }
};

TEST_F(TransactionTest, NestedScopesCommitOnce) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  size_t before = Commits();
  {
    SQLTransaction outer(&cn);
    {
      SQLTransaction inner(&cn);
      EXPECT_TRUE(inner.IsNested());
      EXPECT_TRUE(inner.Commit());
    }
    EXPECT_EQ(Commits(), before);
    EXPECT_FALSE(outer.IsNested());
  }
  EXPECT_EQ(Commits(), before + 1);
}

TEST_F(TransactionTest, ExceptionThroughTheOutermostScopeRollsBack) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  size_t commits = Commits(), rollbacks = Rollbacks();
  try {
    SQLTransaction outer(&cn);
    SQLTransaction inner(&cn);
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Commits(), commits);
  EXPECT_EQ(Rollbacks(), rollbacks + 1);
}

TEST_F(TransactionTest, InnerRollbackUndoesAllAndTheOuterStillCommits) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  size_t commits = Commits(), rollbacks = Rollbacks();
  {
    SQLTransaction outer(&cn);
    SQLTransaction inner(&cn);
    EXPECT_TRUE(inner.Rollback());
  }
  EXPECT_EQ(Rollbacks(), rollbacks + 1);
  EXPECT_EQ(Commits(), commits + 1);  // an empty commit
}

TEST_F(TransactionTest, ScopesOnTwoConnectionsAreNotNested) {
  SQLConnection& first = Connect(SQLDbms::Oracle);
  SQLConnection second(false, SQLDbms::Oracle, true);
  second.Connect("other", "p", "d", "");
  SQLTransaction a(&first);
  SQLTransaction b(&second);
  EXPECT_FALSE(a.IsNested());
  EXPECT_FALSE(b.IsNested());
}

TEST_F(TransactionTest, CommitFailureAtANormalEndLeavesTheDestructor) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  auto scope = [&] {
    SQLTransaction t(&cn);
    server->FailNext("Commit", 3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
  };
  try {
    scope();
    FAIL();
  } catch (const SQLException& e) {
    EXPECT_NE(std::string(e.what()).find("Commit Error"), std::string::npos);
  }
}

// Ends a transaction scope of its own in its destructor, which runs while an
// exception passes: the scope itself ends normally and commits.
struct CommitsWhileUnwinding {
  SQLConnection& cn;
  ~CommitsWhileUnwinding() { SQLTransaction t(&cn); }
};

TEST_F(TransactionTest, CommitFailingDuringUnwindingDoesNotTerminate) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  server->FailNext("Commit", 1205, "deadlock victim");
  try {
    CommitsWhileUnwinding guard{cn};
    throw std::runtime_error("first error");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first error");  // the first error goes on
  }
  EXPECT_NE(log.find("Transaction end failed while another error was passing"), std::string::npos);
  EXPECT_NE(log.find("deadlock victim"), std::string::npos);
}

TEST_F(TransactionTest, RollbackFailingDuringUnwindingDoesNotTerminate) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  server->FailNext("Rollback", 3113, "ORA-03113: end-of-file on communication channel");
  try {
    SQLTransaction t(&cn);
    throw std::runtime_error("first error");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first error");
  }
  EXPECT_NE(log.find("ORA-03113"), std::string::npos);
}

TEST_F(TransactionTest, OracleIsolationLevelsAreStatements) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  SQLTransaction t(&cn);
  EXPECT_FALSE(t.SetIsolationLevel(1));
  EXPECT_TRUE(t.SetIsolationLevel(4));
  EXPECT_EQ(MainCalls("Prepare").back().text, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
  SQLTransaction nested(&cn);
  EXPECT_FALSE(nested.SetIsolationLevel(2));
}

TEST_F(TransactionTest, SqlServerIsolationSetOnlyWhenItDiffers) {
  SQLConnection& cn = Connect(SQLDbms::SqlServer);
  SQLTransaction t(&cn);
  size_t sets = MainCalls("SetIsolation").size();
  EXPECT_TRUE(t.SetIsolationLevel(2));  // already read committed
  EXPECT_EQ(MainCalls("SetIsolation").size(), sets);
  EXPECT_TRUE(t.SetIsolationLevel(4));
  EXPECT_EQ(MainCalls("SetIsolation").back().text, "8");
}

TEST_F(TransactionTest, ErrorConnectionIsRolledBackByEveryException) {
  SQLConnection& cn = Connect(SQLDbms::Oracle);
  size_t rollbacks = Rollbacks();
  SQLSetErrorConnection(&cn);
  SQLException e("failure", 1);
  SQLSetErrorConnection(nullptr);
  EXPECT_EQ(Rollbacks(), rollbacks + 1);
  EXPECT_TRUE(SQLException("x", 54).IsLockConflict());
}

}  // namespace
