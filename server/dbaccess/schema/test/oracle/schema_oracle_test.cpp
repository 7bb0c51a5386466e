// Schema maintenance on the Oracle stand-in's target database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KVCORELogSink.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLOracleBackEnd.h"
#include "SQLSchema.h"
#include "SQLStatement.h"
#include "oci7standin/TestOracleServer.h"
#include "sqlengine/Session.h"
#include "targetschema/EmptyTarget.h"

namespace {

using oci7standin::TestOracleServer;

class SchemaOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& server = TestOracleServer::Get();
    static int databases = 0;
    const std::string name = "target" + std::to_string(++databases);
    targetschema::CopyEmptyTarget("oracle", server.dataDirectory, name);
    std::ofstream(server.configPath) << "[" << TestOracleServer::kDataSource
                                     << "]\nDataDirectory=" << server.dataDirectory << "\nDatabase=" << name
                                     << "\nTrace=" << server.folder << "/trace.log\n";
    server.database = name;
    SQLRegisterOracleBackEnd();
    fixture_ = server.Open();
    connection_ = std::make_unique<SQLConnection>(true, SQLDbms::Oracle, false);
    connection_->Connect(TestOracleServer::kUser, TestOracleServer::kPassword, TestOracleServer::kDataSource, "");
    traceStart_ = Trace().size();
  }
  void TearDown() override {
    connection_.reset();
    fixture_.reset();
  }
  static std::string Trace() {
    std::stringstream text;
    text << std::ifstream(TestOracleServer::Get().folder + "/trace.log").rdbuf();
    return text.str();
  }
  // The constraint names of the traced statements holding `words`, in order.
  std::vector<std::string> Traced(const std::string& words) const {
    std::vector<std::string> out;
    std::istringstream in(Trace().substr(traceStart_));
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(words);
      if (at == std::string::npos) continue;
      const size_t open = line.find('"', at), close = line.find('"', open + 1);
      out.push_back(line.substr(open + 1, close - open - 1));
    }
    return out;
  }
  std::string Type(const std::string& constraint) {
    auto st = fixture_->Prepare("SELECT constraint_type FROM standin_constraints WHERE constraint_name = '" +
                                constraint + "'");
    return st->Step() ? std::string(st->ColumnText(0)) : "?";
  }
  int64_t Count(const std::string& sql) {
    auto st = fixture_->Prepare(sql);
    return st->Step() ? st->ColumnInt64(0) : -1;
  }
  std::unique_ptr<sqlengine::Session> fixture_;
  std::unique_ptr<SQLConnection> connection_;
  size_t traceStart_ = 0;
};

TEST_F(SchemaOracle, DisableTurnsOffTheForeignKeysAndKeepsKeysAndNotNulls) {
  fixture_->Execute(
      "INSERT INTO standin_constraints (constraint_name, table_name, constraint_type) VALUES "
      "('AREA_C', 'M_AREA', 'C'), ('AREA_U', 'M_AREA', 'U')");
  const int64_t foreign = Count("SELECT count(*) FROM user_constraints WHERE constraint_type = 'R'");
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::DisableAllConstraints(statement));
  connection_->Commit();
  const auto names = Traced("disable constraint");
  ASSERT_EQ(names.size(), static_cast<size_t>(foreign));
  for (const auto& n : names) EXPECT_EQ(Type(n), "R") << n;
  EXPECT_EQ(Count("SELECT count(*) FROM user_constraints WHERE status = 'ENABLED' AND constraint_type = 'R'"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM user_constraints WHERE status = 'DISABLED' AND constraint_type <> 'R'"), 0);
  // A row that breaks a key or a NOT NULL is refused as it is written.
  fixture_->Execute("INSERT INTO M_AREA (AREAID, CODE) VALUES (1, 'A')");
  for (const char* row :
       {"INSERT INTO M_AREA (AREAID, CODE) VALUES (1, 'B')", "INSERT INTO M_AREA (AREAID, CODE) VALUES (NULL, 'C')"})
    EXPECT_THROW(connection_->ExecuteText(row), SQLException) << row;
  connection_->Rollback();
}

TEST_F(SchemaOracle, EnableTurnsForeignKeysOnLastAndAnOrphanFails) {
  SQLStatement statement(connection_.get());
  ASSERT_TRUE(SQLSchema::DisableAllConstraints(statement));
  connection_->Commit();
  fixture_->Execute("INSERT INTO M_AREA (AREAID, CODE, NOTEID) VALUES (1, 'A', 99)");  // no note 99
  try {
    SQLSchema::EnableAllConstraints(statement);
    FAIL() << "the orphan row was accepted";
  } catch (const SQLException& e) {
    EXPECT_EQ(e.NativeCode(), 2298);
    EXPECT_NE(std::string(e.what()).find("ORA-02298"), std::string::npos) << e.what();
  }
  connection_->Rollback();
  const auto names = Traced("enable constraint");
  ASSERT_FALSE(names.empty());
  bool foreign = false;
  for (const auto& n : names) {
    const std::string type = Type(n);
    if (foreign) {
      EXPECT_EQ(type, "R") << n;  // nothing after the first foreign key but foreign keys
    }
    foreign = foreign || type == "R";
  }
  EXPECT_TRUE(foreign);
  fixture_->Execute("DELETE FROM M_AREA");
  EXPECT_TRUE(SQLSchema::EnableAllConstraints(statement));
  connection_->Commit();
  EXPECT_EQ(Count("SELECT count(*) FROM user_constraints WHERE status = 'DISABLED'"), 0);
}

TEST_F(SchemaOracle, IndexesOfATableDropAndComeBack) {
  SQLStatement statement(connection_.get());
  const std::string text = SQLSchema::DropIndex(statement, "noteArea_f", "M_AREA");
  EXPECT_EQ(text,
            "CREATE INDEX \"NOTEAREA_F\" ON \"M_AREA\" (\"NOTEID\" ASC) TABLESPACE \"XRV_INDEX\" "
            "STORAGE (PCTINCREASE 50)");
  EXPECT_EQ(SQLSchema::DropIndex(statement, "NOTEAREA_F", "M_AREA"), "");
  SQLSchema::ExecuteIndexDdl(statement, "NOTEAREA_F", text);
  connection_->Commit();
  EXPECT_EQ(Count("SELECT count(*) FROM user_indexes WHERE index_name = 'NOTEAREA_F'"), 1);

  DropIndexesOfTable("m_area");
  connection_->Commit();
  // The index of the enabled primary key enforces it and stays.
  EXPECT_EQ(Count("SELECT count(*) FROM user_indexes WHERE index_name IN ('AREA_P', 'CODEAREA_A', 'NOTEAREA_F')"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM user_indexes WHERE index_name = 'AREA_P'"), 1);
  CreateIndexesOfTable("m_area");
  CreateIndexesOfTable("m_area");  // present: skipped
  connection_->Commit();
  EXPECT_EQ(Count("SELECT count(*) FROM user_indexes WHERE index_name IN ('AREA_P', 'CODEAREA_A', 'NOTEAREA_F')"), 3);
  EXPECT_EQ(Count("SELECT count(*) FROM user_ind_columns WHERE index_name = 'CODEAREA_A' AND column_name = 'CODE'"), 1);
}

TEST_F(SchemaOracle, EveryStatementOfTheIndexListRuns) {
  // The keys' own indexes can be dropped once the keys are off.
  fixture_->Execute("UPDATE standin_constraints SET status = 'DISABLED' WHERE constraint_type IN ('P', 'U')");
  for (const auto& table : SQLIndexTables())
    for (int i = 0; i < table.count; ++i) {
      const SQLIndexRow& row = table.first[i];
      connection_->ExecuteText(std::string("DROP INDEX ") + row.name);
      connection_->ExecuteText(CreateIndexText(true, 0, table.name, row));
    }
  connection_->Commit();
  EXPECT_EQ(Count("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name NOT LIKE 'sqlite%'"), 341);
}

TEST_F(SchemaOracle, TruncateAndLock) {
  fixture_->Execute("INSERT INTO M_NOTE (NOTEID, NOTE, NOTELENGTH) VALUES (1, 'a', 1)");
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::LockTable(statement, "M_NOTE"));
  // Oracle refuses while the notes' key is referenced by enabled foreign keys (ORA-02266).
  EXPECT_FALSE(SQLSchema::TruncateTable(statement, "M_NOTE"));
  EXPECT_EQ(Count("SELECT count(*) FROM M_NOTE"), 1);
  ASSERT_TRUE(SQLSchema::DisableAllConstraints(statement));
  EXPECT_TRUE(SQLSchema::TruncateTable(statement, "M_NOTE"));
  connection_->Commit();
  EXPECT_EQ(Count("SELECT count(*) FROM M_NOTE"), 0);
  EXPECT_FALSE(SQLSchema::TruncateTable(statement, "M_NOSUCHTABLE"));
}

}  // namespace

namespace {

TEST_F(SchemaOracle, DisableWithRetryTurnsOffTheTablesForeignKeys) {
  const int64_t foreign =
      Count("SELECT count(*) FROM user_constraints WHERE table_name = 'M_AREA' AND constraint_type = 'R'");
  ASSERT_GT(foreign, 0);
  const int64_t enabled = Count("SELECT count(*) FROM user_constraints WHERE status = 'ENABLED'");
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::DisableTableConstraintsRetry(statement, "m_area", 2));
  connection_->Commit();
  EXPECT_EQ(Traced("disable constraint").size(), static_cast<size_t>(foreign));  // each succeeded at once
  EXPECT_EQ(Count("SELECT count(*) FROM user_constraints WHERE table_name = 'M_AREA' AND status = 'ENABLED' AND "
                  "constraint_type = 'R'"),
            0);
  EXPECT_EQ(Count("SELECT count(*) FROM user_constraints WHERE status = 'ENABLED'"), enabled - foreign);
  EXPECT_TRUE(SQLSchema::DisableTableConstraintsRetry(statement, "M_NOSUCHTABLE", 2));  // nothing to disable
}

}  // namespace
