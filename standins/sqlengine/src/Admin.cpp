#include "sqlengine/Admin.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cctype>

#include "Dialect.h"

namespace sqlengine {
namespace {

constexpr const char* kSequenceSuffix = ".sequence";

// A database name is a plain file name: never a path, never a sequence file.
void CheckName(const std::string& name) {
  bool ok = !name.empty() && name.size() <= 128 && name[0] != '.' && name.find("..") == std::string::npos;
  for (char c : name) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.');
  const size_t n = std::char_traits<char>::length(kSequenceSuffix);
  if (name.size() >= n && name.compare(name.size() - n, n, kSequenceSuffix) == 0) ok = false;
  if (!ok)
    throw EngineError(4060, "42000", "Cannot open database \"" + name + "\" requested by the login. The login failed.");
}

void Run(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* error = nullptr;
  if (rc != SQLITE_OK || sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    sqlite3_close(db);
    throw EngineError(0, "HY000", "cannot create " + file + ": " + text);
  }
  sqlite3_close(db);
}

}  // namespace

std::string DatabaseFile(const std::string& dir, const std::string& name) {
  CheckName(name);
  return dir + "/" + name + ".sqlite";
}

std::string SequenceFile(const std::string& dir, const std::string& name) {
  CheckName(name);
  return dir + "/" + name + kSequenceSuffix + ".sqlite";
}

void CreateDatabase(const std::string& dir, const std::string& name) {
  const std::string file = DatabaseFile(dir, name), sequence = SequenceFile(dir, name);
  if (::access(file.c_str(), F_OK) == 0 || ::access(sequence.c_str(), F_OK) == 0)
    throw EngineError(1801, "42000", "Database '" + name + "' already exists. Choose a different database name.");
  Run(file,
      "CREATE TABLE m_dummy(dummy CHAR(1));"
      "INSERT INTO m_dummy VALUES ('X');"
      "CREATE TABLE standin_constraint_state(table_name TEXT PRIMARY KEY COLLATE NOCASE, enabled INTEGER);"
      // The named constraints of the tables, as a schema script declares them (type P, U, C or R).
      // A key's columns ("A, B") name what its index, named after it, holds
      // while it is enabled; a NOT NULL (type C) names its column.
      "CREATE TABLE standin_constraints(constraint_name TEXT PRIMARY KEY COLLATE NOCASE, table_name TEXT NOT NULL "
      "COLLATE NOCASE, constraint_type TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'ENABLED', "
      "r_constraint_name TEXT COLLATE NOCASE, column_names TEXT COLLATE NOCASE);"
      // The indexes outside XRV_INDEX, where the schema puts them: a key's
      // index that ENABLE built again is in the user's default tablespace.
      "CREATE TABLE standin_index_tablespaces(index_name TEXT PRIMARY KEY COLLATE NOCASE, tablespace_name TEXT NOT "
      "NULL);");
  Run(sequence,
      "CREATE TABLE M_SEQUENCE(TABLENAME VARCHAR(30) NOT NULL PRIMARY KEY COLLATE NOCASE, CURVAL NUMERIC(10) NOT "
      "NULL);");
}

}  // namespace sqlengine
