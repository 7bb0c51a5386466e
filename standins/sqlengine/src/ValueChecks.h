// The checks a server makes of each value written into a column: its length
// against the declared length, its type against the declared type. The
// session wraps every value an INSERT ... VALUES or an UPDATE ... SET writes
// in a call of its check function; SQLite's own affinities accept anything.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Dialect.h"

struct sqlite3_context;
struct sqlite3_value;

namespace sqlengine {

// A column's declared type as a check; `column` is what an error names.
struct ColumnSpec {
  ColumnCheck check;
  std::string table, column;
};

// The text of `sql` with each written value wrapped as `function(value, n)`,
// where n is what `specOf(table, column, ordinal)` gives for the column the
// value goes to (ordinal from 0 for an INSERT without a column list; -1: no
// check). Other statements come back as they are.
std::string WrapWrittenValues(
    const std::string& sql, const char* function,
    const std::function<int(const std::string& table, const std::string& column, int ordinal)>& specOf);

// Sets the function's result to `value` as the column takes it, or returns
// false with the server's condition (made only then: the check runs for
// every value written).
bool FitValue(const Dialect& dialect, const ColumnSpec& spec, const std::string& user, sqlite3_context* ctx,
              sqlite3_value* value, std::optional<ConditionError>& error);

}  // namespace sqlengine
