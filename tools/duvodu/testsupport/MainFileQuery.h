#pragma once
// Reads a stand-in target's SQLite main file directly, read-only: for checks
// of a finished run (the run's own connection is gone by then).
#include <string>
#include <vector>

#include "TestTarget.h"

namespace duvodutest {

// Every row of the query; numbers in one text form whatever their storage
// class (integers in decimal, doubles with 15 significant digits). Throws
// std::runtime_error naming the file or the statement.
std::vector<Row> QueryMainFile(const std::string& mainFile, const std::string& sql);

}  // namespace duvodutest
