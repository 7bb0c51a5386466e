#pragma once
// Reads a stand-in target's SQLite main file directly, read-only: for checks
// of a finished run (the run's own connection is gone by then).
#include <memory>
#include <string>
#include <vector>

#include "TestTarget.h"

namespace duvodu {

namespace duvodutest {

// One read-only connection for the queries of one check: opening parses the
// target's whole schema (some 400 tables and indexes), which costs more than
// most of the queries themselves.
class MainFileReader {
 public:
  // Throws std::runtime_error naming the file when it cannot be opened.
  explicit MainFileReader(const std::string& mainFile);
  ~MainFileReader();
  MainFileReader(const MainFileReader&) = delete;
  MainFileReader& operator=(const MainFileReader&) = delete;

  // Every row of the query; numbers in one text form whatever their storage
  // class (integers in decimal, doubles with 15 significant digits). Throws
  // std::runtime_error naming the statement.
  std::vector<Row> Query(const std::string& sql) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// One query through a connection of its own.
std::vector<Row> QueryMainFile(const std::string& mainFile, const std::string& sql);

}  // namespace duvodutest

}  // namespace duvodu
