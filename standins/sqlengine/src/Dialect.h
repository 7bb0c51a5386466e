// What makes the engine play one server: its rewrite rules, its errors and
// its catalog. A new dialect is one more table of these.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/Session.h"

struct sqlite3;

namespace sqlengine {

// Failures the engine recognises; each dialect gives each its native form.
enum class Condition {
  NoSuchTable,       // %1 table
  NoSuchColumn,      // %1 column
  UniqueViolation,   // %1 columns, %2 table
  NotNullViolation,  // %1 table, %2 column
  ForeignKeyViolation,
  CheckViolation,   // %1 constraint
  IndexExists,      // %1 index
  NoSuchIndex,      // %1 index
  TableExists,      // %1 table
  SyntaxError,      // %1 the text near the error
  UnclosedLiteral,  // %1 the literal's start
  NoSuchFunction,   // %1 function
  TypeMismatch,     // %1 SQLite's text
  LockTimeout,
  LoginFailed,     // %1 user
  NoSuchDatabase,  // %1 database
  NotSupported,    // %1 the construct
  CannotValidate,  // %1 constraint: enabling it finds rows that break it
  NullsFound,      // %1 constraint: enabling a NOT NULL finds a NULL
  ValueTooLong,    // %1 the column ("SCHEMA"."TABLE"."COLUMN"), %2 "actual: n, maximum: m"
  BadInteger,      // %1 the text, %2 the column's type: text that is no integer
  BadNumber,       // %1 the text, %2 the column's type: text that is no number
  Overflow,        // %2 the column's type: a number past the column's range
  BadDate,         // %1 the text: text that is no date
  Other,           // %1 SQLite's text; native: SQLite's extended code
};

struct ErrorTemplate {
  Condition condition;
  int native;
  const char* sqlState;
  const char* text;  // %1, %2 stand for the condition's arguments
};

// Raised inside the engine; the session turns it into the dialect's EngineError.
struct ConditionError : std::runtime_error {
  ConditionError(Condition c, std::string a1 = {}, std::string a2 = {}, int code = 0)
      : std::runtime_error(a1), condition(c), arg1(std::move(a1)), arg2(std::move(a2)), sqliteCode(code) {}
  Condition condition;
  std::string arg1, arg2;
  int sqliteCode;
};

enum class RuleAction {
  Replace,              // the match becomes `argument` ($1, $2 captures)
  Refuse,               // NotSupported, naming the matched text
  LockTimeout,          // session: $1 milliseconds
  AnsiPadding,          // session: $1 ON or OFF
  AcceptSession,        // session: accepted, nothing to do
  UpdateLockHint,       // dropped; the table before it is locked for writing
  DropQualifiedIndex,   // DROP INDEX $1.$2 -> DROP INDEX $2 once $2 is known to be on $1
  ConstraintState,      // records $1's constraints as enabled (`argument` "1") or not ("0")
  DropOuterJoinEscape,  // "{oj" and its closing brace go
  DateEscape,           // {ts 'y/m/d h:m:s'} -> 'y-m-d h:m:s'
  RowLock,              // dropped; the tables of the FROM list are locked for writing
  NoWait,               // dropped; the statement's locks fail at once instead of waiting
  SessionLiteral,       // '' -> NULL, 'dd/mm/yyyy hh:mm:ss' -> 'yyyy-mm-dd hh:mm:ss'; others stay
};

// A pattern is a blank-separated list of elements matched against the
// significant tokens: a word or punctuation (any case; "A/B" for either),
// $ident (word or quoted identifier), $num (number, optionally negative),
// $str (literal), $word, $var (@name), $temp (#name), $any (one token),
// $rest (all that follows) and $end (end of the statement). In a replacement,
// $1 stands for a capture as it is, $q1 for it as a '...' literal.
struct Rule {
  const char* startsWith;  // the rule applies only in statements starting with this word; null: any
  bool anchored;           // the pattern must match from the statement's first token
  const char* pattern;
  RuleAction action;
  const char* argument;
};

// What a column of a declared type takes, as the server checks each value.
struct ColumnCheck {
  enum class Kind { None, Integer, Number, Float, Date, Text } kind = Kind::None;
  long long min = 0, max = 0;    // Integer: the range
  int precision = 0, scale = 0;  // Number: digits in all and after the point
  long long length = 0;          // Text: bytes
  const char* typeName = "";     // as the server's messages name the type
};

struct Dialect {
  const char* name;
  std::span<const Rule> rules;
  std::span<const ErrorTemplate> errors;
  std::span<const char* const> catalog;  // run on every new session (TEMP views)
  void (*registerFunctions)(sqlite3*);
  int defaultLockTimeoutMs;
  // The check of a column's declared type; null: values are not checked.
  ColumnCheck (*columnCheck)(std::string_view declaredType) = nullptr;
  bool dropsExcessBlanks = false;  // blanks past a text column's length are dropped, not refused
  bool roundsToInteger = false;    // a fraction into an integer column is rounded, else truncated
  bool emptyTextIsZero = false;    // '' into a number is 0, into a date 1900-01-01
  bool refusesNumbersAsDates = false;
  bool namesUniqueIndex = false;  // a unique violation names the index (the key's constraint), not its columns
  // Lets go of what registerFunctions keeps for the connection, before it closes; null: nothing.
  void (*releaseFunctions)(sqlite3*) = nullptr;
};

// The result of rewriting one statement.
struct Rewritten {
  std::string sql;  // empty for a session command
  RuleAction sessionAction = RuleAction::Replace;
  bool isSession = false;
  std::string sessionValue;
  std::vector<std::string> lockTables;
  std::string checkIndexTable, checkIndexName;  // DropQualifiedIndex
  std::string constraintTable;                  // ConstraintState
  bool constraintEnabled = false;
  bool noWait = false;  // NoWait
};

// One element of a rule's pattern, split once: a literal with its
// alternatives ("A/B"), or the kind of token it captures.
struct PatternElement {
  enum class Kind { Literal, Rest, End, Ident, Num, Str, Word, Var, Temp, Any } kind = Kind::Literal;
  std::vector<std::string> words;  // Literal: the alternatives
};

// A dialect's rules and then SQLite's own, each with its pattern split: made
// once per session, since splitting every pattern for every statement took a
// quarter of a small conversion's start-up.
struct RuleSet {
  explicit RuleSet(const Dialect& dialect);
  std::vector<const Rule*> rules;
  std::vector<std::vector<PatternElement>> patterns;  // of rules[i]
};

Rewritten Rewrite(const RuleSet& rules, std::string_view sql);
// The same with the dialect's rules split for this statement alone.
Rewritten Rewrite(const Dialect& dialect, std::string_view sql);

// A declared type split as "NAME(a, b)": the name in upper case, the numbers
// (-1 where not given).
struct DeclaredType {
  std::string name;
  long long first = -1, second = -1;
};
DeclaredType SplitDeclaredType(std::string_view declared);

// Formats a condition as the dialect's EngineError.
EngineError MakeError(const Dialect& dialect, const ConditionError& error);
// Classifies a SQLite failure (result code and message).
ConditionError FromSqlite(int code, const std::string& message);

}  // namespace sqlengine
