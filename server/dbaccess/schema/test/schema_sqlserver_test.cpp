// Schema maintenance on the SQL Server stand-in's target database.
#include <gtest/gtest.h>

#include <algorithm>

#include "SQLException.h"
#include "SQLSchema.h"
#include "SQLStatement.h"
#include "TargetDatabase.h"

namespace {

using SchemaSqlServer = TargetDatabase;

TEST_F(SchemaSqlServer, DropLeavesKeysAndCreateRestoresTheRest) {
  DropIndexesOfTable("m_area");
  EXPECT_EQ(TracedWith("drop index"), std::vector<std::string>{"drop index m_area.NOTEAREA_F"});
  EXPECT_EQ(QueryText("SELECT count(*) FROM sysindexes WHERE name = 'NOTEAREA_F'"), "0");
  EXPECT_EQ(QueryText("SELECT count(*) FROM sysindexes WHERE name IN ('AREA_P', 'CODEAREA_A')"), "2");

  CreateIndexesOfTable("m_area");
  EXPECT_EQ(TracedWith("create ").size(), 1u);  // the keys were still there
  EXPECT_EQ(QueryText("SELECT tbl_name FROM sqlite_schema WHERE name = 'NOTEAREA_F'"), "M_AREA");
  EXPECT_EQ(QueryText("SELECT name FROM pragma_index_info('NOTEAREA_F')"), "NOTEID");
  EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();
}

TEST_F(SchemaSqlServer, DropIndexReturnsTheTextThatCreatesItAgain) {
  SQLStatement statement(connection_.get());
  EXPECT_EQ(SQLSchema::DropIndex(statement, "MOCODESTEPNUMBER_I", "M_MOSTEP"),
            "create index MOCODESTEPNUMBER_I on M_MOSTEP([MOCODE],[STEPNUMBER]) on [PRIMARY]");
  EXPECT_EQ(SQLSchema::DropIndex(statement, "MOCODESTEPNUMBER_I", "M_MOSTEP"), "");  // gone: nothing sent
  EXPECT_EQ(SQLSchema::DropIndex(statement, "MOSTEP_P", "M_MOSTEP"), "");            // unique: stays
  EXPECT_EQ(TracedWith("drop index").size(), 1u);
  CreateIndexesOfTable("M_MOSTEP");
  EXPECT_EQ(QueryText("SELECT STRING_AGG(name, ',') FROM pragma_index_info('MOCODESTEPNUMBER_I')"),
            "MOCODE,STEPNUMBER");
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(SchemaSqlServer, EveryStatementOfTheIndexListRuns) {
  // Each index dropped by name and made again from its row's text.
  for (const auto& table : SQLIndexTables())
    for (int i = 0; i < table.count; ++i) {
      const SQLIndexRow& row = table.first[i];
      connection_->ExecuteText(std::string("drop index ") + table.name + "." + row.name);
      connection_->ExecuteText(CreateIndexText(false, connection_->VendorVerified(), table.name, row));
    }
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name NOT LIKE 'sqlite%'"), "341");
  EXPECT_TRUE(log_.lines.empty());
}

// Each table's indexes are looked up in one catalogue query (their key
// columns with them), not one per index and column, and a list of tables in
// one query for all; the indexes made again are the ones the target had.
TEST_F(SchemaSqlServer, TheCatalogueIsAskedOncePerCallAndGivesTheIndexesBack) {
  // Per index: its table, whether unique, its columns in order.
  const auto indexes = [&] {
    std::string out;
    auto list = server_->Prepare(
        "SELECT tbl_name, name, sql LIKE 'CREATE UNIQUE%' FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
        "ORDER BY name");
    while (list->Step()) {
      const std::string name(list->ColumnText(1));
      out += std::string(list->ColumnText(0)) + "." + name + ":" + std::string(list->ColumnText(2)) + ":" +
             QueryText("SELECT STRING_AGG(name, ',') FROM pragma_index_info('" + name + "')") + ";";
    }
    return out;
  };
  std::vector<std::string> tables;
  for (const auto& table : SQLIndexTables()) tables.emplace_back(table.name);
  tables.emplace_back("M_NOSUCHTABLE");
  const std::string before = indexes();
  for (const bool oneByOne : {true, false}) {
    SCOPED_TRACE(oneByOne ? "table by table" : "the list at once");
    const size_t start = TracedWith("from sysindexes").size();
    const size_t questions = oneByOne ? tables.size() - 1 : 1;
    if (oneByOne)
      for (const std::string& table : tables) DropIndexesOfTable(table);
    else
      DropIndexesOfTables(tables);
    EXPECT_EQ(TracedWith("from sysindexes").size() - start, questions);
    EXPECT_TRUE(TracedWith("FROM sysusers").empty());
    EXPECT_NE(indexes(), before);
    std::vector<std::string> after;
    if (oneByOne)
      for (const std::string& table : tables) CreateIndexesOfTable(table);
    else
      CreateIndexesOfTables(tables, [&](const std::string& table) { after.push_back(table); });
    EXPECT_EQ(TracedWith("from sysindexes").size() - start, 2 * questions);
    if (!oneByOne) {
      EXPECT_EQ(after, tables);  // every table, in order
    }
    EXPECT_EQ(indexes(), before);
  }
  EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();
}

TEST_F(SchemaSqlServer, TableAbsentFromTheListRunsNothing) {
  DropIndexesOfTable("M_NOSUCHTABLE");
  CreateIndexesOfTable("M_NOSUCHTABLE");
  EXPECT_TRUE(TracedWith("index").empty());
}

TEST_F(SchemaSqlServer, ConstraintsOfEveryTableWithQuotedNames) {
  connection_->Commit();
  Exec("CREATE TABLE \"odd]; DROP TABLE M_NOTE; --\" (A INT)");
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::DisableAllConstraints(statement));
  const auto disabled = TracedWith("NOCHECK CONSTRAINT ALL");
  // SQL Server lists every base table: the schema's, the odd one, m_dummy and M_SEQUENCE.
  EXPECT_EQ(disabled.size(), 140u);
  EXPECT_NE(std::find(disabled.begin(), disabled.end(), "ALTER TABLE [dbo].[M_AREA] NOCHECK CONSTRAINT ALL"),
            disabled.end());
  EXPECT_NE(std::find(disabled.begin(), disabled.end(),
                      "ALTER TABLE [dbo].[odd]]; DROP TABLE M_NOTE; --] NOCHECK CONSTRAINT ALL"),
            disabled.end());
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "0");
  EXPECT_TRUE(SQLSchema::EnableAllConstraints(statement));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "1");
  EXPECT_EQ(QueryText("SELECT count(*) FROM sqlite_schema WHERE name = 'M_NOTE'"), "1");
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(SchemaSqlServer, OneTablesConstraints) {
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::DisableTableConstraints(statement, "M_AREA"));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "0");
  EXPECT_TRUE(SQLSchema::EnableTableConstraints(statement, "M_AREA"));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "1");
  EXPECT_FALSE(SQLSchema::DisableTableConstraints(statement, "M_NOSUCHTABLE"));
  EXPECT_THROW(SQLSchema::DisableTableConstraints(statement, "M_AREA NOCHECK CONSTRAINT ALL; DELETE FROM M_NOTE"),
               SQLException);
}

TEST_F(SchemaSqlServer, TruncationEmptiesOrReportsFailure) {
  connection_->Commit();
  Exec("INSERT INTO M_NOTE (NOTEID, NOTE, NOTELENGTH) VALUES (1, 'a', 1), (2, 'b', 1)");
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::TruncateTable(statement, "M_NOTE"));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT count(*) FROM M_NOTE"), "0");
  EXPECT_FALSE(SQLSchema::TruncateTable(statement, "M_NOSUCHTABLE"));
  EXPECT_FALSE(log_.lines.empty());  // the failure is in the log
  EXPECT_FALSE(SQLSchema::TruncateTable(statement, "M_NOTE; DROP TABLE M_AREA"));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT count(*) FROM sqlite_schema WHERE name = 'M_AREA'"), "1");
}

TEST_F(SchemaSqlServer, LockTableTakesTheUpdateLock) {
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::LockTable(statement, "M_AREA"));
  EXPECT_FALSE(TracedWith("(UPDLOCK)").empty());
  connection_->Rollback();
  EXPECT_FALSE(SQLSchema::LockTable(statement, "M_NOSUCHTABLE"));
}

TEST_F(SchemaSqlServer, DisableWithRetry) {
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::DisableTableConstraintsRetry(statement, "M_AREA", 3));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "0");
  EXPECT_EQ(TracedWith("NOCHECK CONSTRAINT ALL").size(), 1u);  // no second attempt after a success
  // One failing attempt: no pause follows the last one.
  EXPECT_FALSE(SQLSchema::DisableTableConstraintsRetry(statement, "M_NOSUCHTABLE", 1));
  EXPECT_EQ(TracedWith("M_NOSUCHTABLE NOCHECK").size(), 1u);
  EXPECT_THROW(SQLSchema::DisableTableConstraintsRetry(statement, "M_AREA; DELETE FROM M_NOTE", 1), SQLException);
}

TEST_F(SchemaSqlServer, ListForms) {
  SQLStatement statement(connection_.get());
  EXPECT_TRUE(SQLSchema::LockTables(statement, {"M_AREA", "M_NOTE"}));
  connection_->Rollback();
  EXPECT_FALSE(SQLSchema::LockTables(statement, {"M_NOSUCHTABLE", "M_AREA"}));
  EXPECT_EQ(TracedWith("(UPDLOCK)").size(), 4u);  // the walk went on past the failure
  connection_->Rollback();

  // A pair that fails does not stop the walk.
  EXPECT_FALSE(SQLSchema::DropIndexes(statement, {{"X; DROP TABLE M_AREA", "M_AREA"}, {"NOTEAREA_F", "M_AREA"}}));
  EXPECT_EQ(QueryText("SELECT count(*) FROM sysindexes WHERE name = 'NOTEAREA_F'"), "0");
  EXPECT_TRUE(SQLSchema::DropIndexes(statement, {{"MOCODESTEPNUMBER_I", "M_MOSTEP"}}));

  // The constraint forms stop at the first failing table.
  EXPECT_FALSE(SQLSchema::DisableTablesConstraints(statement, {"M_AREA", "M_NOSUCHTABLE", "M_NOTE"}));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "0");
  EXPECT_EQ(TracedWith("M_NOTE NOCHECK").size(), 0u);
  EXPECT_FALSE(SQLSchema::EnableTablesConstraints(statement, {"M_AREA; --", "M_AREA"}));
  EXPECT_TRUE(SQLSchema::EnableTablesConstraints(statement, {"M_AREA", "M_NOTE"}));
  connection_->Commit();
  EXPECT_EQ(QueryText("SELECT enabled FROM standin_constraint_state WHERE table_name = 'M_AREA'"), "1");
}

}  // namespace
