// The engines' reservations, progress reports and the schema version on the
// SQL Server stand-in's target database.
#include <gtest/gtest.h>

#include "KVCOREDate.h"
#include "KVCOREException.h"
#include "KVCOREVersion.h"
#include "KvEngineTables.h"
#include "SQLException.h"
#include "TargetDatabase.h"

#include <sstream>

namespace {

using EngineTables = TargetDatabase;

TEST_F(EngineTables, ReservationIsPerEngine) {
  ASSERT_TRUE(ReserveEngineTables(0, *connection_, {"M_ORDER", "M_RESOURCE"}));
  ASSERT_TRUE(ReserveEngineTables(2, *connection_, {"M_ORDER"}));
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK WHERE ENGINE = 'SCH_SERVER'"), "2");
  EXPECT_EQ(QueryText("SELECT COUNT(DISTINCT LOCKID) FROM M_LOCK"), "3");
  EXPECT_EQ(QueryText("SELECT TABLENAME FROM M_LOCK WHERE ENGINE = 'LVL_SERVER'"), "M_ORDER");
  ReleaseEngineTables(0, *connection_);
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK"), "1");
  EXPECT_EQ(QueryText("SELECT ENGINE FROM M_LOCK"), "LVL_SERVER");
  EXPECT_THROW(EngineName(3), KvException);
}

TEST_F(EngineTables, TableNamesAreBoundNotPasted) {
  const std::string hostile = "X'); DELETE FROM M_SYSPARAM; --";
  ASSERT_TRUE(ReserveEngineTables(1, *connection_, {hostile, std::string(150, 'T')}));
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK WHERE TABLENAME = 'X''); DELETE FROM M_SYSPARAM; --'"), "1");
  EXPECT_EQ(QueryText("SELECT MAX(LEN(TABLENAME)) FROM M_LOCK"), "101");
  EXPECT_NE(QueryText("SELECT COUNT(*) FROM M_SYSPARAM"), "0");
}

TEST_F(EngineTables, FailedReservationLeavesNoRow) {
  ASSERT_TRUE(ReserveEngineTables(0, *connection_, {"M_ORDER"}));
  Exec("DELETE FROM M_SEQUENCE WHERE TABLENAME = 'M_LOCK'");
  EXPECT_FALSE(ReserveEngineTables(1, *connection_, {"M_RESOURCE", "M_ORDER"}));
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK"), "1");
}

TEST_F(EngineTables, NewMessageFlagsTheMonitorOfTheKind) {
  Exec("INSERT INTO M_SCHMONITOR (SCHMONITORID, NEWMESSAGE) VALUES (7, 0), (8, 0)");
  Exec("INSERT INTO M_LVLMONITOR (LVLMONITORID, NEWMESSAGE) VALUES (7, 0)");
  Exec("INSERT INTO M_RPTMONITOR (JOBID, REPORTNAME, NEWMESSAGE) VALUES (7, 'Load', 0), (9, 'Other''s', 0)");
  ASSERT_TRUE(SetMonitorNewMessage(0, "", 7, *connection_));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT SUM(NEWMESSAGE) FROM M_SCHMONITOR WHERE SCHMONITORID = 7"), "1");
  EXPECT_EQ(QueryText("SELECT SUM(NEWMESSAGE) FROM M_SCHMONITOR WHERE SCHMONITORID = 8"), "0");
  EXPECT_EQ(QueryText("SELECT NEWMESSAGE FROM M_LVLMONITOR"), "0");
  EXPECT_FALSE(SetMonitorNewMessage(3, "", 7, *connection_));
  EXPECT_FALSE(SetMonitorNewMessage(5, "x", 7, *connection_));
  // Another report's name leaves the job's row alone; the name's case does not matter.
  ASSERT_TRUE(SetMonitorNewMessage(3, "other's", 7, *connection_));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_RPTMONITOR WHERE NEWMESSAGE = 1"), "0");
  ASSERT_TRUE(SetMonitorNewMessage(3, "other's", 9, *connection_));
  ASSERT_TRUE(SetMonitorNewMessage(3, "LOAD", 7, *connection_));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_RPTMONITOR WHERE NEWMESSAGE = 1"), "2");
}

TEST_F(EngineTables, MessageRowCarriesTheMonitorsId) {
  Exec("INSERT INTO M_GNTMONITOR (GNTMONITORID, NEWMESSAGE) VALUES (4, 0)");
  ASSERT_TRUE(AddMonitorMessage(4, 2, std::string(300, 'm'), 4, *connection_));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT GNTMONITORID FROM M_MSGMONITOR WHERE MSGTYPE = 2"), "4");
  EXPECT_EQ(QueryText("SELECT SCHMONITORID FROM M_MSGMONITOR"), "<none>");
  EXPECT_EQ(QueryText("SELECT LEN(MSGDESCRIPTION) FROM M_MSGMONITOR"), "249");
  EXPECT_EQ(QueryText("SELECT NEWMESSAGE FROM M_GNTMONITOR"), "1");
  const std::string date = QueryText("SELECT MSGDATE FROM M_MSGMONITOR");
  ASSERT_GE(date.size(), 16u) << date;
  EXPECT_TRUE(date.size() == 16 || date.substr(16, 3) == ":00") << date;
}

TEST_F(EngineTables, SchemaVersionSetsEveryRow) {
  Exec("CREATE TABLE M_XRVVERSION (SCHEMAVERSION VARCHAR(50), OTHER VARCHAR(50))");
  Exec("INSERT INTO M_XRVVERSION VALUES ('old', 'keep'), (NULL, 'keep')");
  WriteSchemaVersion("SCHEMAVERSION", *connection_);
  EXPECT_EQ(QueryText(std::string("SELECT COUNT(*) FROM M_XRVVERSION WHERE SCHEMAVERSION = '") + KvProjectVersion() +
                      "' AND OTHER = 'keep'"),
            "2");
  EXPECT_THROW(WriteSchemaVersion("X = 'y', OTHER", *connection_), SQLException);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_XRVVERSION WHERE OTHER = 'keep'"), "2");
}

}  // namespace

namespace {

TEST_F(EngineTables, EngineMayRunCountsBusyMonitors) {
  struct Case {
    const char* rows;  // M_SCHMONITOR and M_LVLMONITOR statuses
    bool strict;
    bool expected;
  } cases[] = {
      {"", false, true},      {"S0 S11 S9 L5 L10", false, true},  // finished states only
      {"S1", false, false},   {"S1", true, true},                 // one of its own kind
      {"S1 S2", true, false}, {"L1", true, false},                // another engine's monitor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Exec("DELETE FROM M_SCHMONITOR");
    Exec("DELETE FROM M_LVLMONITOR");
    std::istringstream in(c.rows);
    int id = 1;
    for (std::string row; in >> row; ++id)
      Exec(std::string("INSERT INTO ") + (row[0] == 'S' ? "M_SCHMONITOR (SCHMONITORID" : "M_LVLMONITOR (LVLMONITORID") +
           ", JOBSTATUS) VALUES (" + std::to_string(id) + ", " + row.substr(1) + ")");
    EXPECT_EQ(EngineMayRun(c.strict, 0, *connection_, "XRV", false), c.expected);
    EXPECT_TRUE(EngineMayRun(c.strict, 0, *connection_, "XRV", true));
    connection_->Commit();
  }
  Exec("DELETE FROM M_LVLMONITOR");
  Exec("INSERT INTO M_LOCK (LOCKID, TABLENAME, ENGINE) VALUES (1, 'M_ORDER', 'XRV')");
  EXPECT_FALSE(EngineMayRun(false, 0, *connection_, "XRV", false));
  EXPECT_TRUE(EngineMayRun(false, 0, *connection_, "SCH_SERVER", false));
}

TEST_F(EngineTables, PurgeKeepsRecentMessagesAndBusyMonitors) {
  Exec("INSERT INTO M_SCHMONITOR (SCHMONITORID, JOBSTATUS) VALUES (1, 5), (2, 5), (3, 1), (4, 6)");
  Exec(
      "INSERT INTO M_MSGMONITOR (MSGMONITORID, SCHMONITORID, MSGDATE) VALUES "
      "(1, 1, '2026-01-01 10:00:00'), (2, 2, '2026-01-01 10:00:00'), (3, 2, '2026-12-10 10:00:00'), "
      "(4, 3, '2026-01-01 10:00:00')");
  KvDateTime now;
  now.Parse("2026/12/16 10:00:00");
  PurgeMonitorMessages(1, 0, *connection_, now.Value());
  connection_->Commit();
  // Monitor 1 is the caller's: its old message stays; 2 keeps its recent one;
  // 3's old message goes but the monitor is busy; 4 had none and is finished.
  EXPECT_EQ(QueryText("SELECT STRING_AGG(MSGMONITORID, ',') FROM (SELECT MSGMONITORID FROM M_MSGMONITOR ORDER BY 1)"),
            "1,3");
  EXPECT_EQ(QueryText("SELECT STRING_AGG(SCHMONITORID, ',') FROM (SELECT SCHMONITORID FROM M_SCHMONITOR ORDER BY 1)"),
            "1,2,3");
}

}  // namespace

namespace {

TEST_F(EngineTables, LockReleasesTheReservationWhenALockFails) {
  EXPECT_TRUE(LockEngineTables(1, *connection_, {"M_AREA"}));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK WHERE ENGINE = 'RCM_SERVER'"), "1");
  EXPECT_FALSE(LockEngineTables(0, *connection_, {"M_NOTE", "M_NOSUCHTABLE"}));
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK WHERE ENGINE = 'SCH_SERVER'"), "0");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK"), "1");
}

TEST_F(EngineTables, StartDropsAndDisablesStopRestores) {
  ASSERT_TRUE(StartEngineWithRetry(0, *connection_, {"M_AREA", "M_NOTE"}, {{"NOTEAREA_F", "M_AREA"}}, {"M_AREA"}));
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK WHERE ENGINE = 'SCH_SERVER'"), "2");
  EXPECT_EQ(QueryText("SELECT count(*) FROM sysindexes WHERE name = 'NOTEAREA_F'"), "0");
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "0");
  StopEngine(0, *connection_, {{"NOTEAREA_F", "M_AREA"}}, {"M_AREA"});
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT count(*) FROM sysindexes WHERE name = 'NOTEAREA_F'"), "1");
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "1");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK"), "0");
}

TEST_F(EngineTables, FailedStartUndoesEveryAttempt) {
  Exec("UPDATE M_SYSPARAM SET PARAMVALUE = '2' WHERE PARAMNUMBER = 176");
  // The constraint step fails: the dropped index comes back, nothing stays reserved.
  EXPECT_FALSE(StartEngineWithRetry(2, *connection_, {"M_AREA"}, {{"NOTEAREA_F", "M_AREA"}}, {"M_NOSUCHTABLE"}));
  EXPECT_EQ(TracedWith("drop index m_area.NOTEAREA_F").size(), 2u);  // two attempts
  EXPECT_EQ(QueryText("SELECT count(*) FROM sysindexes WHERE name = 'NOTEAREA_F'"), "1");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK"), "0");
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "<none>");
}

TEST_F(EngineTables, StartMakesAtLeastOneAttempt) {
  Exec("UPDATE M_SYSPARAM SET PARAMVALUE = '0' WHERE PARAMNUMBER = 176");
  EXPECT_FALSE(StartEngineWithRetry(0, *connection_, {"M_NOSUCHTABLE"}, {}, {}));
  EXPECT_EQ(TracedWith("M_NOSUCHTABLE (UPDLOCK)").size(), 1u);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK"), "0");
}

}  // namespace

namespace {

TEST_F(EngineTables, MessageListGoesInBatches) {
  Exec("INSERT INTO M_RCMMONITOR (RCMMONITORID, NEWMESSAGE) VALUES (3, 0)");
  ASSERT_TRUE(AddMonitorMessages(2, {}, 3, *connection_));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT NEWMESSAGE FROM M_RCMMONITOR"), "0");  // an empty list flags nothing
  std::vector<std::pair<int32_t, std::string>> messages;
  for (int i = 0; i < 1001; ++i) messages.emplace_back(i % 3, "message " + std::to_string(i));
  ASSERT_TRUE(AddMonitorMessages(2, messages, 3, *connection_));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT COUNT(DISTINCT MSGMONITORID) FROM M_MSGMONITOR WHERE RCMMONITORID = 3"), "1001");
  EXPECT_EQ(QueryText("SELECT MSGTYPE FROM M_MSGMONITOR WHERE MSGDESCRIPTION = 'message 1000'"), "1");
  EXPECT_EQ(QueryText("SELECT NEWMESSAGE FROM M_RCMMONITOR"), "1");
}

}  // namespace

namespace {

TEST_F(EngineTables, ResetMarksRunningMonitorsOfTheEngine) {
  Exec("INSERT INTO M_LVLMONITOR (LVLMONITORID, JOBSTATUS) VALUES (1, 1), (2, 3), (3, 5), (4, 0)");
  Exec("INSERT INTO M_SCHMONITOR (SCHMONITORID, JOBSTATUS) VALUES (1, 2)");
  ASSERT_TRUE(ReserveEngineTables(2, *connection_, {"M_AREA"}));
  EXPECT_TRUE(ResetEngineMonitors(2, *connection_, {{"NOTEAREA_F", "M_AREA"}}, {"M_AREA"}));
  EXPECT_EQ(
      QueryText("SELECT STRING_AGG(JOBSTATUS, ',') FROM (SELECT JOBSTATUS FROM M_LVLMONITOR ORDER BY LVLMONITORID)"),
      "4,4,5,0");
  EXPECT_EQ(QueryText("SELECT JOBSTATUS FROM M_SCHMONITOR"), "2");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM M_LOCK"), "0");
  EXPECT_FALSE(ResetEngineMonitors(3, *connection_, {}, {}));
}

}  // namespace
