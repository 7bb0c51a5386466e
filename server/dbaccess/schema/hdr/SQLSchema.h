#pragma once
// Schema maintenance around a bulk load: constraints, truncation, table locks
// and the indexes of the built-in index list. Each operation runs on a plain
// statement of the caller's connection and chooses the form of its DBMS.
//
// Names read from the server's catalog go into DDL quoted for their DBMS, so
// that a table or constraint name cannot add statements; names that callers
// pass must have the form of an identifier (else SQLException).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SQLIndexList.h"

class SQLStatement;

namespace SQLSchema {

// Every constraint of the schema. Oracle: check, primary, foreign, unique in
// the order of their type letter; the enabling enables foreign keys last.
// SQL Server (vendor verified only): every base table; the disabling goes on
// past a failing table and returns false (the failing tables into `failed`),
// the enabling checks every row (WITH CHECK) and lets an error through.
bool DisableAllConstraints(SQLStatement& statement, std::vector<std::string>* failed = nullptr);
bool EnableAllConstraints(SQLStatement& statement);
bool DisableAllConstraintsOracle(SQLStatement& statement);
bool EnableAllConstraintsOracle(SQLStatement& statement);
bool DisableAllConstraintsSqlServer(SQLStatement& statement, std::vector<std::string>* failed = nullptr);
bool EnableAllConstraintsSqlServer(SQLStatement& statement);

// One table's constraints (Oracle: its foreign keys).
bool DisableTableConstraints(SQLStatement& statement, const std::string& table);
bool EnableTableConstraints(SQLStatement& statement, const std::string& table);
// Disables until it succeeds, at most `attempts` times (SQL Server: the
// table's constraints, 5 s between attempts; Oracle: each enabled foreign key,
// 5 ms between attempts). Oracle's result is that of the last foreign key.
bool DisableTableConstraintsRetry(SQLStatement& statement, const std::string& table, int attempts);

// List forms. LockTables: true when every lock was taken. DropIndexes drops
// every (index, table) pair and goes on past a failure (then false). The
// constraint forms stop with false at the first table that fails.
bool LockTables(SQLStatement& statement, const std::vector<std::string>& tables);
bool DropIndexes(SQLStatement& statement, const std::vector<std::pair<std::string, std::string>>& indexes);
bool DisableTablesConstraints(SQLStatement& statement, const std::vector<std::string>& tables);
bool EnableTablesConstraints(SQLStatement& statement, const std::vector<std::string>& tables);

// True when the lock was taken; it belongs to the caller's transaction.
bool LockTable(SQLStatement& statement, const std::string& table);
// True when the table was emptied; a failure is logged and returns false.
// The caller commits (SQL Server deletes the rows).
bool TruncateTable(SQLStatement& statement, const std::string& table);

// Drops one index and returns the statement that creates it again; empty when
// nothing was dropped (no such index; on SQL Server also a unique or
// primary-key index, which stays, and a lock time-out).
std::string DropIndex(SQLStatement& statement, const std::string& index, const std::string& table);
// Runs a create-index text unless the index exists already.
void ExecuteIndexDdl(SQLStatement& statement, const std::string& index, const std::string& text);

// Quoted names: SQL Server [schema].[name] with "]" doubled; Oracle "NAME",
// refusing a name that holds a double quote (SQLException).
std::string QuoteSqlServerName(const std::string& schema, const std::string& name);
std::string QuoteOracleName(const std::string& name);

}  // namespace SQLSchema

// The create-index text of one row of the list for the statement's DBMS
// (vendorVerified: SQL Server's storage clause is written only when 1).
std::string CreateIndexText(bool oracle, int vendorVerified, const std::string& table, const SQLIndexRow& row);

// The index-list operations, on plain statements of the current connection.
// A table not in the list runs no statement.
void DropIndexesOfTable(const std::string& table);
void CreateIndexesOfTable(const std::string& table);
// The same over the tables in turn, the catalogue asked once for all of them
// (over a network each question is a round trip); afterTable runs after each
// table's creates, for every table given.
void DropIndexesOfTables(const std::vector<std::string>& tables);
void CreateIndexesOfTables(const std::vector<std::string>& tables,
                           const std::function<void(const std::string&)>& afterTable);
void CreateIndex(const std::string& table, const SQLIndexRow& row);
void DropNamedIndex(const std::string& index, const std::string& table);
void CreateNamedIndex(const std::string& table, const std::string& index);
void DropAllIndexes();
void CreateAllIndexes();
