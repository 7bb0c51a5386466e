/*
 * Runs SQL against a SQLite file and returns each value as text, with NULL kept apart as nullopt.
 * The constructor opens one connection, each Query prepares, steps and finalizes its own statement
 * on it, and SQLite errors become exceptions.
 */
#include "MainFileQuery.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace duvodu {

namespace duvodutest {

namespace {

std::optional<std::string> Value(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(s, i));
    // Fifteen significant digits hide binary rounding and drop trailing zeros: a stored 2.0 reads
    // "2", the same text as the integer 2.
    case SQLITE_FLOAT: {
      char text[40];
      std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(s, i));
      return std::string(text);
    }
    default:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                         static_cast<size_t>(sqlite3_column_bytes(s, i)));
  }
}

}  // namespace

struct MainFileReader::Handle {
  ~Handle() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

MainFileReader::MainFileReader(const std::string& mainFile) : handle_(std::make_unique<Handle>()) {
  const int opened = sqlite3_open_v2(mainFile.c_str(), &handle_->db, SQLITE_OPEN_READONLY, nullptr);
  // SQLite usually gives a connection even when opening fails, which holds the message; handle_ is
  // already built, so the throw still closes it.
  if (opened != SQLITE_OK)
    throw std::runtime_error("cannot open " + mainFile + ": " +
                             (handle_->db ? sqlite3_errmsg(handle_->db) : "out of memory"));
}

MainFileReader::~MainFileReader() = default;

std::vector<Row> MainFileReader::Query(const std::string& sql) const {
  sqlite3* db = handle_->db;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
  // Finalizes on a throw too; sqlite3_close refuses a connection that still has statements.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(statement, sqlite3_finalize);
  std::vector<Row> rows;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    Row& row = rows.emplace_back();
    for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) row.push_back(Value(statement, i));
  }
  // An error also ends the loop; the rows read so far are then dropped, not returned as a short
  // result.
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
  return rows;
}

std::vector<Row> QueryMainFile(const std::string& mainFile, const std::string& sql) {
  return MainFileReader(mainFile).Query(sql);
}

}  // namespace duvodutest

}  // namespace duvodu
