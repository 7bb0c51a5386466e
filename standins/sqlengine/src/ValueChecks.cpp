/*
 * Rewrites INSERT ... VALUES and UPDATE ... SET statements so that written values pass through a
 * check function, and decides what a column makes of such a value. The rewrite edits tokens in
 * place and joins them again; a statement it cannot follow comes back unchanged. The check lets
 * FitsAsIs settle the cheap cases, then parses, rounds, cuts or refuses by the column's kind. The
 * SQLite overload of FitValue turns a sqlite3_value into a WrittenValue and the verdict into a
 * function result. WrittenValue holds its text as a view, so the bytes behind it must outlive it.
 */
#include "ValueChecks.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Tokenizer.h"

namespace sqlengine {
namespace {

bool IsName(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedIdent; }

// The last name of "a.b.c" starting at sig[i]; i goes past it. Empty when no name is there.
std::string QualifiedName(const std::vector<Token*>& sig, size_t& i) {
  if (i >= sig.size() || !IsName(*sig[i])) return {};
  std::string name = IdentName(*sig[i++]);
  // A dot is consumed only together with a name after it, so "a." leaves i on the dot and the
  // caller's next test fails there.
  while (i + 1 < sig.size() && sig[i]->text == "." && IsName(*sig[i + 1])) {
    name = IdentName(*sig[i + 1]);
    i += 2;
  }
  return name;
}

// From sig[i] to the first ',' or ')' at depth 0, or a word of `stops` at
// depth 0, or ';', or the end.
size_t ExpressionEnd(const std::vector<Token*>& sig, size_t i, bool stopAtWords) {
  int depth = 0;
  for (; i < sig.size(); ++i) {
    const std::string& t = sig[i]->text;
    // Tested before the depth changes, so the ')' that closes a VALUES row ends the expression
    // instead of being counted. In "f(a, b), 2)" the comma at depth 1 is passed over and the one
    // after f(...) stops the scan. The result may be sig.size(), so callers must compare it before
    // they index.
    if (depth == 0 && (t == "," || t == ")" || t == ";")) break;
    if (depth == 0 && stopAtWords && sig[i]->kind == TokenKind::Word &&
        (SameWord(t, "WHERE") || SameWord(t, "FROM") || SameWord(t, "OUTPUT")))
      break;
    if (t == "(") ++depth;
    if (t == ")") --depth;
  }
  return i;
}

// Strips blanks only: a tab stays, and the number and date parsers then refuse the text.
std::string_view TrimmedView(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

std::string Trimmed(std::string_view t) { return std::string(TrimmedView(t)); }

bool ParseInteger(const std::string& t, long long& out) {
  // An empty text is fine here: t[0] of an empty std::string is the null character, so i stays 0
  // and the next line returns false. A lone sign ends the same way.
  size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
  if (i == t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  out = std::strtoll(t.c_str(), nullptr, 10);  // past 64 bits: the end of the range, an overflow for the caller
  return true;
}

// A decimal number: sign, digits with at most one point, an exponent.
bool ParseNumber(const std::string& t, double& out) {
  size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
  size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      ++digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Takes "5." and ".5" but not "." or a bare sign. The hand-written scan comes before strtod
  // because strtod alone would also read "inf", "nan" and hexadecimal.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t first = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // An exponent mark needs digits after it: "1e5" passes, "1e" and "1e+" do not.
    if (i == first) return false;
  }
  if (i != t.size()) return false;
  out = std::strtod(t.c_str(), nullptr);
  // "1e999" has a valid form but strtod gives infinity, so it counts as no number. `out` is
  // already written then; callers must go by the result.
  return std::isfinite(out);
}

// Inlined: a date column's check of every date bound ends here.
[[gnu::always_inline]] inline bool IsDay(long long y, int mo, int d, long long minYear) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays, where February has 29 days. The next line takes
  // that day back outside leap years: 2000-02-29 passes, 1900-02-29 does not.
  if (y < minYear || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return false;
  return !(mo == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)));
}

[[gnu::always_inline]] inline bool IsTime(int h, int mi, int s) { return h < 24 && mi < 60 && s < 60; }

// "YYYY-MM-DD" (or slashes), then " HH:MM[:SS[.fraction]]" (or 'T').
bool IsDate(std::string_view t, long long minYear) {
  auto digits = [&](size_t at, size_t n, int& v) {
    // This bound check lets the callers below ask for digits past the end of a short text.
    if (at + n > t.size()) return false;
    v = 0;
    for (size_t k = at; k < at + n; ++k) {
      if (t[k] < '0' || t[k] > '9') return false;
      v = v * 10 + (t[k] - '0');
    }
    return true;
  };
  int y, mo, d, h = 0, mi = 0, s = 0;
  // The length test must come before t[4] and t[7] are read. Both separators must be the same, so
  // "2024-01/05" is refused.
  if (!digits(0, 4, y) || t.size() < 10 || (t[4] != '-' && t[4] != '/') || t[7] != t[4] || !digits(5, 2, mo) ||
      !digits(8, 2, d))
    return false;
  if (!IsDay(y, mo, d, minYear)) return false;
  if (t.size() == 10) return true;
  // t[10] exists because the text is longer than 10 here; t[13] is read only after the size test.
  // The shortest time is "HH:MM", which ends at 16.
  if ((t[10] != ' ' && t[10] != 'T') || !digits(11, 2, h) || t.size() < 16 || t[13] != ':' || !digits(14, 2, mi))
    return false;
  size_t at = 16;
  if (at < t.size()) {
    if (t[at] != ':' || !digits(at + 1, 2, s)) return false;
    at += 3;
    if (at < t.size()) {
      // A fraction needs one to nine digits; a point at the very end is refused.
      if (t[at] != '.' || at + 1 == t.size() || t.size() - at - 1 > 9) return false;
      for (size_t k = at + 1; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    }
  }
  return IsTime(h, mi, s);
}

}  // namespace

// Applies the day and time rules of IsDate to fields instead of text, which spares the parsing.
// The range test comes first so that the casts to int below cannot change a value.
bool DateFits(const DateFields& f, long long minYear) {
  // The fields of a text DateText wrote have at most four and two digits.
  if (f.year < 0 || f.year > 9999 || f.month > 99 || f.day > 99 || f.hour > 99 || f.minute > 99 || f.second > 99 ||
      f.millis > 999)
    return false;
  if (!IsDay(f.year, static_cast<int>(f.month), static_cast<int>(f.day), minYear)) return false;
  return !f.withTime || IsTime(static_cast<int>(f.hour), static_cast<int>(f.minute), static_cast<int>(f.second));
}

DeclaredType SplitDeclaredType(std::string_view declared) {
  DeclaredType out;
  size_t i = 0;
  while (i < declared.size() && declared[i] == ' ') ++i;
  // Blanks inside a name are kept, so "double precision" becomes "DOUBLE PRECISION", while a blank
  // right before '(' ends the name.
  while (i < declared.size() && (std::isalnum(static_cast<unsigned char>(declared[i])) || declared[i] == '_' ||
                                 (declared[i] == ' ' && i + 1 < declared.size() && declared[i + 1] != '(')))
    out.name += static_cast<char>(std::toupper(static_cast<unsigned char>(declared[i++])));
  while (!out.name.empty() && out.name.back() == ' ') out.name.pop_back();
  while (i < declared.size() && declared[i] == ' ') ++i;
  if (i < declared.size() && declared[i] == '(') {
    long long* at = &out.first;
    long long v = -1;
    // Reads up to two numbers: "NUMBER(10,2)" gives first 10 and second 2. Other characters are
    // skipped, so "VARCHAR2(20 CHAR)" gives first 20. A place without digits gets -1.
    for (++i; i < declared.size() && declared[i] != ')'; ++i) {
      if (declared[i] >= '0' && declared[i] <= '9') {
        v = (v < 0 ? 0 : v * 10) + (declared[i] - '0');
        // Stops long before v * 10 could overflow; such a type keeps its name but has no numbers.
        if (v > (1LL << 40)) return {out.name, -1, -1};
      } else if (declared[i] == ',' && at == &out.first) {
        *at = v;
        v = -1;
        at = &out.second;
      }
    }
    *at = v;
  }
  return out;
}

namespace {

// The value of a literal written as one token: NULL, an integer of at most
// 18 digits (as SQLite reads it, with its text form in `digits`), a text; false for
// anything else.
bool LiteralValue(const Token& t, WrittenValue& v, std::string& digits, std::string& text) {
  if (t.kind == TokenKind::Word) {
    v.type = WrittenValue::Type::Null;
    return SameWord(t.text, "NULL");
  }
  if (t.kind == TokenKind::Number) {
    // At most 18 digits always fit in 64 bits, so strtoll cannot overflow. Signs, points and
    // exponents fail this test, and such values are left to the check at run time.
    if (t.text.size() > 18 || t.text.find_first_not_of("0123456789") != std::string::npos) return false;
    v.type = WrittenValue::Type::Integer;
    v.integer = std::strtoll(t.text.c_str(), nullptr, 10);
    // Written back from the number, so "007" measures as "7". v.text is a view of `digits`, as it
    // is of `text` below, so the caller's strings must outlive v.
    digits = std::to_string(v.integer);
    v.text = digits;
    v.textKnown = true;
    return true;
  }
  if (t.kind != TokenKind::String || t.text.size() < 2 || t.text.front() != '\'') return false;
  text.clear();
  for (size_t k = 1; k + 1 < t.text.size(); ++k) {
    text += t.text[k];
    if (t.text[k] == '\'') ++k;  // a doubled quote
  }
  v.type = WrittenValue::Type::Text;
  v.text = text;
  v.textKnown = true;
  return true;
}

std::string Wrap(const std::string& sql, const char* function,
                 const std::function<int(const std::string& table, const std::string& column, int ordinal)>& specOf,
                 const std::function<bool(int spec, const WrittenValue& value)>& takesAsIs, WrappedValues& found) {
  std::vector<Token> tokens;
  try {
    tokens = Tokenize(sql);
  } catch (const ConditionError&) {
    return sql;  // SQLite reports it
  }
  // Pointers into `tokens`, so edits through sig show up when the tokens are joined. `tokens` must
  // not grow or shrink from here on.
  std::vector<Token*> sig;
  for (auto& t : tokens)
    if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) sig.push_back(&t);
  if (sig.empty()) return sql;
  std::vector<size_t> parameterAt(sig.size());  // from 1 where sig[k] is a parameter
  // Parameters are gathered over the whole statement, also those in a WHERE, and a repeated one is
  // listed again, so that a number here is a position in the statement.
  for (size_t k = 0; k < sig.size(); ++k)
    if (sig[k]->kind == TokenKind::Param) {
      found.parameters.push_back(sig[k]->text);
      parameterAt[k] = found.parameters.size();
    }
  const size_t n = sig.size();
  bool changed = false;
  std::vector<std::pair<Token*, std::string>> lone;  // the lone parameters wrapped, as written
  // Declared outside the lambda because the literal's text is a view of one of them while
  // takesAsIs runs.
  std::string digits, text;
  // Wraps sig[from] up to but not including sig[to]. With spec 4, "a + 1" becomes "f(a + 1, 4)":
  // the first token gets the opening, the last the ending, and a single token gets both.
  auto wrap = [&](size_t from, size_t to, int spec) {
    if (spec < 0 || from >= to) return;
    WrittenValue literal;
    if (to - from == 1 && takesAsIs && LiteralValue(*sig[from], literal, digits, text) && takesAsIs(spec, literal))
      return;
    found.values.push_back({to - from == 1 ? parameterAt[from] : 0, spec});
    // Saved before the next line changes the token, so that the parameter can be put back as
    // written.
    if (found.values.back().parameter) lone.emplace_back(sig[from], sig[from]->text);
    sig[from]->text = std::string(function) + "(" + sig[from]->text;
    sig[to - 1]->text += ", " + std::to_string(spec) + ")";
    changed = true;
  };
  size_t i = 1;
  if (SameWord(sig[0]->text, "INSERT")) {
    if (i < n && SameWord(sig[i]->text, "INTO")) ++i;
    const std::string table = QualifiedName(sig, i);
    if (table.empty()) return sql;
    std::vector<std::string> columns;
    const bool listed = i < n && sig[i]->text == "(";
    if (listed) {
      for (++i; i < n && sig[i]->text != ")"; ++i) {
        if (IsName(*sig[i]))
          columns.push_back(IdentName(*sig[i]));
        else if (sig[i]->text != ",")
          return sql;
      }
      // Steps over the ')' of the column list, or gives up when the statement ends inside it.
      if (i++ >= n) return sql;
    }
    if (i >= n || !SameWord(sig[i]->text, "VALUES")) return sql;  // INSERT ... SELECT is not checked
    // One turn for each row, so "VALUES (1, 2), (3, 4)" counts its ordinals from 0 twice. Whatever
    // follows the last row is left as written.
    for (++i; i < n && sig[i]->text == "(";) {
      ++i;
      for (int ordinal = 0;; ++ordinal) {
        const size_t start = i;
        i = ExpressionEnd(sig, i, false);
        // Tokens may already be changed here, but `sql` itself is not, so giving up halfway is
        // harmless.
        if (i >= n || sig[i]->text == ";") return sql;
        if (!listed)
          wrap(start, i, specOf(table, {}, ordinal));
        else if (static_cast<size_t>(ordinal) < columns.size())
          wrap(start, i, specOf(table, columns[static_cast<size_t>(ordinal)], -1));
        // Steps over the ',' or ')' that ended the value. Values beyond the listed columns are
        // passed over without a check.
        if (sig[i++]->text == ")") break;
      }
      if (i < n && sig[i]->text == ",") ++i;
    }
  } else if (SameWord(sig[0]->text, "UPDATE")) {
    const std::string table = QualifiedName(sig, i);
    if (table.empty()) return sql;
    // SET is a word like any name, so it has to be ruled out or it would be taken for the alias.
    if (i < n && IsName(*sig[i]) && !SameWord(sig[i]->text, "SET")) ++i;  // an alias
    if (i >= n || !SameWord(sig[i]->text, "SET")) return sql;
    for (++i; i < n;) {
      const std::string column = QualifiedName(sig, i);
      if (column.empty() || i >= n || sig[i]->text != "=") return sql;
      const size_t start = ++i;
      i = ExpressionEnd(sig, i, true);
      wrap(start, i, specOf(table, column, -1));
      // Anything but a comma ends the assignments; the rest, such as a WHERE, stays as written.
      if (i >= n || sig[i]->text != ",") break;
      ++i;
    }
  } else {
    return sql;
  }
  if (!changed) return sql;
  std::string out;
  for (const auto& t : tokens) out += t.text;
  // Must come after `out` is joined, since it undoes edits in the same tokens. A lone parameter is
  // one token, so restoring its text removes both the opening and the ending. For "VALUES (?, a +
  // 1)" the second text keeps "?" and wraps only "a + 1".
  for (auto& [token, written] : lone) token->text = written;
  for (const auto& t : tokens) found.withoutLoneParameters += t.text;
  return out;
}

}  // namespace

std::string WrapWrittenValues(
    const std::string& sql, const char* function,
    const std::function<int(const std::string& table, const std::string& column, int ordinal)>& specOf,
    WrappedValues* wrapped, const std::function<bool(int spec, const WrittenValue& value)>& takesAsIs) {
  WrappedValues found;
  std::string out = Wrap(sql, function, specOf, takesAsIs, found);
  // An unchanged text gives an empty result: Wrap may have listed parameters or values before it
  // gave up, and they would describe calls that are not in the text.
  if (wrapped) *wrapped = out == sql ? WrappedValues{} : std::move(found);
  return out;
}

// Null, blob and already fitting values leave at FitsAsIs, so the cases below see only numbers and
// texts that need a closer look. `out` is filled only for Replace.
Fit FitValue(const Dialect& dialect, const ColumnSpec& spec, const std::string& user, const WrittenValue& in,
             WrittenValue& out, std::optional<ConditionError>& error) {
  using Kind = ColumnCheck::Kind;
  using Type = WrittenValue::Type;
  const ColumnCheck& c = spec.check;
  if (FitsAsIs(c, in)) return Fit::Keep;
  auto overflow = [&] {
    error = ConditionError(Condition::Overflow, {}, c.typeName);
    return Fit::Refuse;
  };
  auto replace = [&](Type type, long long integer, double real, std::string_view text) {
    out.type = type;
    out.integer = integer;
    out.real = real;
    // A view of the input's bytes or of a constant, not a copy: use `out` while the input's text
    // is still alive.
    out.text = text;
    out.textKnown = type == Type::Text;
    return Fit::Replace;
  };
  switch (c.kind) {
    case Kind::Text: {
      // Refuses with `error` unset: the length of a number cannot be told without its text form,
      // so the caller has to supply it and ask again.
      if (in.type != Type::Text && !in.textKnown) return Fit::Refuse;
      // Both servers keep texts in a single-byte code page here: a byte is a character.
      const size_t bytes = in.text.size();
      const long long length = static_cast<long long>(bytes);
      if (length <= c.length) return Fit::Keep;
      const size_t keep = static_cast<size_t>(c.length);
      // Only a text may lose blanks. With length 3, "ab" and three blanks is cut to "ab" and one
      // blank, while "abcd" is refused with actual 4, maximum 3.
      bool blanks = dialect.dropsExcessBlanks && in.type == Type::Text;
      for (size_t k = keep; blanks && k < bytes; ++k) blanks = in.text[k] == ' ';
      if (blanks) return replace(Type::Text, 0, 0, in.text.substr(0, keep));
      std::string schema;
      for (char ch : user) schema += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      error =
          ConditionError(Condition::ValueTooLong, "\"" + schema + "\".\"" + spec.table + "\".\"" + spec.column + "\"",
                         "actual: " + std::to_string(length) + ", maximum: " + std::to_string(c.length));
      return Fit::Refuse;
    }
    case Kind::Integer: {
      if (in.type == Type::Integer) return in.integer < c.min || in.integer > c.max ? overflow() : Fit::Keep;
      double d = 0;
      if (in.type == Type::Float) {
        d = in.real;
      } else {
        const std::string t = Trimmed(in.text);
        if (t.empty() && dialect.emptyTextIsZero) return replace(Type::Integer, 0, 0, {});
        // The server reads text into an integer column as an integer, or
        // (where it rounds) as any number.
        long long parsed = 0;
        // Tried before ParseNumber because a double cannot hold every integer above 2^53 exactly.
        if (!t.empty() && ParseInteger(t, parsed)) {
          if (parsed < c.min || parsed > c.max) return overflow();
          return replace(Type::Integer, parsed, 0, {});
        }
        if (t.empty() || !dialect.roundsToInteger || !ParseNumber(t, d)) {
          error = ConditionError(dialect.roundsToInteger ? Condition::BadNumber : Condition::BadInteger,
                                 std::string(in.text), c.typeName);
          return Fit::Refuse;
        }
      }
      // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where truncation gives 2 and
      // -2.
      const double r = dialect.roundsToInteger ? std::round(d) : std::trunc(d);
      // Written as a negation so that a NaN, which fails both comparisons, also ends as an
      // overflow.
      if (!(r >= static_cast<double>(c.min) && r <= static_cast<double>(c.max))) return overflow();
      return replace(Type::Integer, static_cast<long long>(r), 0, {});
    }
    case Kind::Number:
    case Kind::Float: {
      double d = 0;
      bool fromText = false;
      if (in.type == Type::Integer) {
        d = static_cast<double>(in.integer);
      } else if (in.type == Type::Float) {
        d = in.real;
      } else {
        const std::string t = Trimmed(in.text);
        fromText = true;
        if (t.empty() && dialect.emptyTextIsZero) {
          d = 0;
        } else if (t.empty() || !ParseNumber(t, d)) {
          error = ConditionError(Condition::BadNumber, std::string(in.text), c.typeName);
          return Fit::Refuse;
        }
      }
      if (c.kind == Kind::Number) {
        // Rounds to the scale before counting digits. With precision 5 and scale 2, 999.99 scales
        // to 99999 and fits, while 999.996 rounds to 100000, which reaches 10^5 and overflows. The
        // rounded figure serves this test only; the value itself is not rounded.
        const double scaled = std::round(d * std::pow(10.0, c.scale));
        if (std::fabs(scaled) >= std::pow(10.0, c.precision)) return overflow();
      }
      // Only text is converted: in a Number column "12.0" becomes the integer 12, in a Float
      // column it becomes a real. The 9.2e18 limit lies below 2^63, so the cast stays in range.
      if (!fromText) return Fit::Keep;
      // As the column's affinity would store the number.
      if (c.kind == Kind::Number && d == std::trunc(d) && std::fabs(d) < 9.2e18)
        return replace(Type::Integer, static_cast<long long>(d), 0, {});
      return replace(Type::Float, 0, d, {});
    }
    case Kind::Date: {
      if (in.type != Type::Text) {
        if (!dialect.refusesNumbersAsDates) return Fit::Keep;
        error = ConditionError(Condition::TypeMismatch, "expected DATE got NUMBER");
        return Fit::Refuse;
      }
      // Trimmed for the check only; a text that passes is kept with its blanks.
      const std::string_view t = TrimmedView(in.text);
      if (t.empty() && dialect.emptyTextIsZero) return replace(Type::Text, 0, 0, "1900-01-01 00:00:00");
      // For a date column c.min is the earliest year allowed.
      if (!IsDate(t, c.min)) {
        error = ConditionError(Condition::BadDate, std::string(in.text));
        return Fit::Refuse;
      }
      return Fit::Keep;
    }
    // FitsAsIs has already kept these; the case completes the switch.
    case Kind::None:
      break;
  }
  return Fit::Keep;
}

bool FitValue(const Dialect& dialect, const ColumnSpec& spec, const std::string& user, sqlite3_context* ctx,
              sqlite3_value* value, std::optional<ConditionError>& error) {
  using Type = WrittenValue::Type;
  WrittenValue in;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      in.type = Type::Integer;
      in.integer = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT:
      in.type = Type::Float;
      in.real = sqlite3_value_double(value);
      break;
    case SQLITE_TEXT:
      in.type = Type::Text;
      break;
    case SQLITE_BLOB:
      in.type = Type::Blob;
      break;
    default:
      break;
  }
  // A number's text form is what a text column measures.
  if (in.type == Type::Text ||
      (spec.check.kind == ColumnCheck::Kind::Text && (in.type == Type::Integer || in.type == Type::Float))) {
    // The text is asked for before its byte count, since the conversion of a number decides that
    // count. Numeric columns skip this for numbers and so avoid the conversion.
    const unsigned char* t = sqlite3_value_text(value);
    if (t) in.text = {reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_value_bytes(value))};
    // Set for every value a Text column measures, so the refusal without an error cannot come from
    // this overload.
    in.textKnown = true;
  }
  WrittenValue out;
  switch (FitValue(dialect, spec, user, in, out, error)) {
    case Fit::Keep:
      sqlite3_result_value(ctx, value);
      return true;
    // The text may be a view of the argument's own bytes, hence SQLITE_TRANSIENT, which makes
    // SQLite take a copy.
    case Fit::Replace:
      if (out.type == Type::Integer)
        sqlite3_result_int64(ctx, out.integer);
      else if (out.type == Type::Float)
        sqlite3_result_double(ctx, out.real);
      else
        sqlite3_result_text64(ctx, out.text.data(), out.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      return true;
    // No result is set on ctx here; the caller has to report `error`.
    case Fit::Refuse:
      break;
  }
  return false;
}

}  // namespace sqlengine
