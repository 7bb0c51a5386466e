// The checks a server makes of each value written into a column: its length
// against the declared length, its type against the declared type. The
// session wraps every value an INSERT ... VALUES or an UPDATE ... SET writes
// in a call of its check function; SQLite's own affinities accept anything.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dialect.h"
#include "sqlengine/DateText.h"

struct sqlite3_context;
struct sqlite3_value;

namespace sqlengine {

// A column's declared type as a check; `column` is what an error names.
struct ColumnSpec {
  ColumnCheck check;
  std::string table, column;
};

// What WrapWrittenValues found: each value it wrapped, in the order
// written, with its check.
struct WrappedValues {
  std::vector<std::string> parameters;  // every parameter of the statement as written, in order
  struct Value {
    size_t parameter;  // from 1, of `parameters`, when the value is that parameter alone; else 0
    int spec;
  };
  std::vector<Value> values;
  std::string withoutLoneParameters;  // the text with only the other values wrapped
};

// A value on its way into a column.
struct WrittenValue {
  enum class Type { Null, Integer, Float, Text, Blob } type = Type::Null;
  long long integer = 0;
  double real = 0;
  std::string_view text;  // a text's bytes; for a number its text form, when known
  bool textKnown = false;
  const DateFields* date = nullptr;  // the fields a text was written from by DateText
};

// The text of `sql` with each written value wrapped as `function(value, n)`,
// where n is what `specOf(table, column, ordinal)` gives for the column the
// value goes to (ordinal from 0 for an INSERT without a column list; -1: no
// check). A value that is one literal (NULL, an integer, a text) stays as it
// is where `takesAsIs(n, value)` says the check would keep it: the check of
// a literal gives the same at every run. Other statements come back as they
// are.
std::string WrapWrittenValues(
    const std::string& sql, const char* function,
    const std::function<int(const std::string& table, const std::string& column, int ordinal)>& specOf,
    WrappedValues* wrapped = nullptr, const std::function<bool(int spec, const WrittenValue& value)>& takesAsIs = {});

// True when a date column of dates from `minYear` takes the text DateText
// writes of `date`.
bool DateFits(const DateFields& date, long long minYear);

enum class Fit {
  Keep,     // the column takes the value as it is
  Replace,  // the column takes `out` instead
  Refuse,   // `error` says why, or (when unset) the text form of a number is needed to tell
};

// True for the values a column takes as they are without a look at their
// text: a number in an integer's range or for a float, a text within the
// length, a date written from valid fields. FitValue starts with this, so
// that a caller may skip the call (it is always inlined, for that).
[[gnu::always_inline]] inline bool FitsAsIs(const ColumnCheck& c, const WrittenValue& in) {
  using Kind = ColumnCheck::Kind;
  using Type = WrittenValue::Type;
  if (in.type == Type::Null || in.type == Type::Blob) return true;
  switch (c.kind) {
    case Kind::None:
      return true;
    case Kind::Integer:
      return in.type == Type::Integer && in.integer >= c.min && in.integer <= c.max;
    case Kind::Float:
      return in.type == Type::Integer || in.type == Type::Float;
    case Kind::Text:
      return (in.type == Type::Text || in.textKnown) && static_cast<long long>(in.text.size()) <= c.length;
    case Kind::Date:
      return in.type == Type::Text && in.date && DateFits(*in.date, c.min);
    default:
      return false;
  }
}

// The server's check of `in` against the column.
Fit FitValue(const Dialect& dialect, const ColumnSpec& spec, const std::string& user, const WrittenValue& in,
             WrittenValue& out, std::optional<ConditionError>& error);

// Sets the function's result to `value` as the column takes it, or returns
// false with the server's condition (made only then: the check runs for
// every value written).
bool FitValue(const Dialect& dialect, const ColumnSpec& spec, const std::string& user, sqlite3_context* ctx,
              sqlite3_value* value, std::optional<ConditionError>& error);

}  // namespace sqlengine
