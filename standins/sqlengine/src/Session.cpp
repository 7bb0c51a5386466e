// A session over one database file and its attached sequence file.
#include "sqlengine/Session.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "AppLock.h"
#include "CoalescingVfs.h"
#include "Dialect.h"
#include "Logins.h"
#include "Tokenizer.h"
#include "ValueChecks.h"
#include "sqlengine/Admin.h"
#include "sqlengine/DateText.h"

namespace sqlengine {

struct Session::Impl {
  const Dialect* dialect = nullptr;
  std::optional<RuleSet> rules;  // the dialect's, split once
  sqlite3* db = nullptr;
  SessionOptions options;
  std::string file;
  int traceFd = -1;
  int number = 0;  // of this process's sessions, named in the trace
  int lockTimeoutMs = 0;
  bool ansiPadding = true;  // the server's default
  bool autocommit = true;
  bool inArray = false;
  std::set<Statement::Impl*> statements;
  // The columns that written values are checked against, by "table.column:type";
  // a deque, so that a statement may hold on to its checks while others add theirs.
  std::deque<ColumnSpec> specs;
  std::map<std::string, int> specIndex;
  std::optional<ConditionError> valueError;  // what the last failed value check found

  ~Impl();
  [[noreturn]] void Raise(const ConditionError& e) const { throw MakeError(*dialect, e); }
  [[noreturn]] void RaiseSqlite() const { Raise(FromSqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db))); }
  void Exec(const std::string& sql) const {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) RaiseSqlite();
  }
  void Trace(std::string_view sql) const;
  // Whether a bound text keeps its trailing blanks.
  bool KeepsBlanks() const { return ansiPadding || options.paddingFixedByColumn; }
  void BeforeStatement() const {
    if (!autocommit && sqlite3_get_autocommit(db)) Exec("BEGIN");
  }
  void CloseCursors();
  std::string SchemaOf(const std::string& table) const;
  std::string WithValueChecks(const std::string& sql, WrappedValues* wrapped);
  [[noreturn]] void RaiseStepFailure(sqlite3_stmt* stmt);
};

struct Statement::Impl {
  Session::Impl* session = nullptr;
  sqlite3_stmt* stmt = nullptr;
  Rewritten rewritten;
  bool started = false;
  std::int64_t changes = 0;
  // Resolved when prepared: a read inside the transaction would make the
  // later write intent fail at once instead of waiting for the lock.
  std::vector<std::string> lockIntents;
  // An INSERT or UPDATE whose parameters are each written once has the
  // values that are a parameter alone checked as they are bound, and `stmt`
  // runs its text with the check function around its other values only. A
  // value the bind-time checks do not pass sends the step through
  // `checked`, the text with the function around every value, which refuses
  // as the server does (an UPDATE only where it finds rows).
  struct BindCheck {
    const ColumnSpec* spec = nullptr;  // null: the parameter's value is not checked here
    ColumnCheck check;                 // a copy of the column's check: every value bound reads it
    bool deferred = false;             // its value is left to `checked`
  };
  std::vector<BindCheck> bindChecks;  // by parameter from 1; empty: no such checks
  int deferredCount = 0;
  std::optional<ConditionError> refusal;  // what a check found; not kept, as `checked` reports it
  sqlite3_stmt* checked = nullptr;        // prepared when first needed
  // The texts of the dates bound, by parameter from 1, which SQLite reads
  // in place until the parameter is bound again: no copy of each. Sized
  // once, at the first date, so that no text moves while it is bound.
  // A parameter bound again to the date it holds, which its column took as
  // it is, is left as it is: the rows of an array share many dates. Any
  // other binding of the parameter ends that.
  struct DateTextBuffer {
    char text[kDateTextSize];
    DateFields fields;  // what `text` was written from, when `held`
    bool held = false;  // the parameter is bound to `text`, which its column takes as it is
  };
  std::vector<DateTextBuffer> dateTexts;
  std::size_t dateSlots = 0;  // dateTexts.size(), which every binding compares with

  ~Impl() {
    if (session) session->statements.erase(this);
    sqlite3_finalize(stmt);
    sqlite3_finalize(checked);
  }
  void Check(int rc) const {
    if (rc != SQLITE_OK) session->RaiseSqlite();
  }
  void Begin();
  void RunSession();
  void SetUpBindChecks(const WrappedValues& wrapped);
  // The check of parameter `index`; null when its values are not checked as they are bound.
  BindCheck* CheckOf(int index) {
    // Parameter 0 has none; a negative index wraps past the end.
    if (static_cast<size_t>(index) >= bindChecks.size()) return nullptr;
    BindCheck& bound = bindChecks[static_cast<size_t>(index)];
    return bound.spec ? &bound : nullptr;
  }
  // The parameter's value passed: it no longer sends the step through `checked`.
  void Passed(BindCheck& bound) {
    if (!bound.deferred) return;
    bound.deferred = false;
    --deferredCount;
  }
  // False when the value is bound as it is, true when as `out`.
  bool CheckAtBind(BindCheck& bound, const WrittenValue& in, WrittenValue& out);
  // A value the column takes as it is costs no more than the test that says
  // so; the others go through the whole check. Inside each Bind function, so
  // that the value's type is known there.
  // True when the value is bound as it is.
  [[gnu::always_inline]] bool BindChecked(int index, const WrittenValue& in, bool inPlace = false) {
    BindCheck* bound = CheckOf(index);
    if (bound && !FitsAsIs(bound->check, in)) {
      BindRefitted(index, *bound, in, inPlace);
      return false;
    }
    if (bound) Passed(*bound);
    BindValue(index, in, inPlace);
    return true;
  }
  void BindRefitted(int index, BindCheck& bound, const WrittenValue& in, bool inPlace);
  [[gnu::always_inline]] void BindValue(int index, const WrittenValue& v, bool inPlace) {
    Rebinding(index);
    switch (v.type) {
      case WrittenValue::Type::Integer:
        Check(sqlite3_bind_int64(stmt, index, v.integer));
        break;
      case WrittenValue::Type::Float:
        Check(sqlite3_bind_double(stmt, index, v.real));
        break;
      case WrittenValue::Type::Text:
        // A converted text is a part of the value's bytes or a constant.
        Check(sqlite3_bind_text64(stmt, index, v.text.data(), v.text.size(), inPlace ? SQLITE_STATIC : SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
        break;
      default:
        Check(sqlite3_bind_null(stmt, index));
        break;
    }
  }
  // Parameter `index` is about to be bound to something else than the date it may hold.
  void Rebinding(int index) {
    if (static_cast<size_t>(index) < dateSlots) dateTexts[static_cast<size_t>(index)].held = false;
  }
  sqlite3_stmt* WithBindingsInChecked();
};

Session::Impl::~Impl() {
  if (number) Trace("-- session " + std::to_string(number) + " closed");
  for (auto* s : statements) s->session = nullptr;
  if (db) {
    if (dialect->releaseFunctions) dialect->releaseFunctions(db);
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);  // statements still held are finalized later
  }
  if (traceFd >= 0) ::close(traceFd);
}

namespace {

// A statement that sets a password (CREATE USER ... IDENTIFIED BY, CREATE
// LOGIN ... WITH PASSWORD and the like) is traced by its kind only.
bool HoldsSecret(std::string_view sql) {
  std::string words;
  bool blank = true;
  for (char c : sql) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space) {
      if (!blank) words += ' ';
    } else {
      words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    blank = space;
  }
  return words.find("IDENTIFIED BY") != std::string::npos || words.find("PASSWORD") != std::string::npos;
}

}  // namespace

void Session::Impl::Trace(std::string_view sql) const {
  if (traceFd < 0) return;
  std::string line = "[" + std::to_string(::getpid()) + "] ";
  if (HoldsSecret(sql)) sql = "<secret statement>";
  for (char c : sql) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  // One write per line, so that lines of several processes do not mix.
  if (::write(traceFd, line.data(), line.size()) < 0) {
  }
}

void Session::Impl::CloseCursors() {
  for (auto* s : statements) {
    sqlite3_reset(s->stmt);
    s->started = false;
  }
}

namespace {

// The unique index of `table` whose columns are those of SQLite's message
// ("T.A, T.B"); empty when none is.
std::string UniqueIndexOf(sqlite3* db, const std::string& table, const std::string& columns) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT l.name FROM pragma_index_list(?1) l WHERE l.\"unique\" AND (SELECT group_concat(?1 || '.' "
                     "|| name, ', ') FROM (SELECT name FROM pragma_index_info(l.name) ORDER BY seqno)) = ?2",
                     -1, &q, nullptr);
  sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(q, 2, columns.c_str(), -1, SQLITE_TRANSIENT);
  std::string name;
  if (sqlite3_step(q) == SQLITE_ROW) name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
  sqlite3_finalize(q);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

void Session::Impl::RaiseStepFailure(sqlite3_stmt* stmt) {
  ConditionError e = FromSqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  if (valueError) e = *valueError;
  valueError.reset();
  sqlite3_reset(stmt);
  if (e.condition == Condition::UniqueViolation && dialect->namesUniqueIndex) {
    const std::string index = UniqueIndexOf(db, e.arg2, e.arg1);
    if (!index.empty()) e.arg1 = index;
  }
  Raise(e);
}

// Each value an INSERT or UPDATE writes goes through standin_value(value, n)
// with n naming the column's check.
std::string Session::Impl::WithValueChecks(const std::string& sql, WrappedValues* wrapped) {
  if (!dialect->columnCheck) return sql;
  std::string columnsOf;                                     // the table whose columns are in `columns`
  std::vector<std::pair<std::string, std::string>> columns;  // name, declared type
  auto specOf = [&](const std::string& table, const std::string& column, int ordinal) {
    if (columnsOf != table || columns.empty()) {
      columnsOf = table;
      columns.clear();
      // Prepared, never run: the columns come from the schema SQLite holds,
      // without a read of the sequence file inside the session's
      // transaction (whose lock would hold off the child connection's commit).
      sqlite3_stmt* q = nullptr;
      const std::string select = "SELECT * FROM " + QuoteWith(table, '"');
      if (sqlite3_prepare_v2(db, select.c_str(), -1, &q, nullptr) == SQLITE_OK && q)
        for (int c = 0, n = sqlite3_column_count(q); c < n; ++c) {
          const char* type = sqlite3_column_decltype(q, c);
          columns.emplace_back(sqlite3_column_name(q, c), type ? type : "");
        }
      sqlite3_finalize(q);
    }
    const std::pair<std::string, std::string>* found = nullptr;
    if (ordinal >= 0 && static_cast<size_t>(ordinal) < columns.size()) found = &columns[static_cast<size_t>(ordinal)];
    for (const auto& c : columns)
      if (ordinal < 0 && SameWord(c.first, column)) found = &c;
    if (!found) return -1;  // SQLite names the missing column
    const ColumnCheck check = dialect->columnCheck(found->second);
    if (check.kind == ColumnCheck::Kind::None) return -1;
    const std::string key = table + "." + found->first + ":" + found->second;
    const auto [at, added] = specIndex.emplace(key, static_cast<int>(specs.size()));
    if (added) specs.push_back({check, table, found->first});
    return at->second;
  };
  // A literal's check gives the same at every run: made once here, not for every row.
  auto takesAsIs = [&](int spec, const WrittenValue& value) {
    WrittenValue out;
    std::optional<ConditionError> error;
    return FitValue(*dialect, specs[static_cast<size_t>(spec)], options.user, value, out, error) == Fit::Keep;
  };
  return WrapWrittenValues(sql, "standin_value", specOf, wrapped, takesAsIs);
}

std::string Session::Impl::SchemaOf(const std::string& table) const {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT 1 FROM standin_seq.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                     -1, &q, nullptr);
  sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  const bool inSeq = sqlite3_step(q) == SQLITE_ROW;
  sqlite3_finalize(q);
  return inSeq ? "standin_seq" : "main";
}

namespace {

// The table that an object of the schema belongs to, empty when none.
std::string TableOf(sqlite3* db, const char* type, const std::string& name) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT tbl_name FROM main.sqlite_schema WHERE type = ?1 AND name = ?2 COLLATE NOCASE UNION ALL "
                     "SELECT tbl_name FROM standin_seq.sqlite_schema WHERE type = ?1 AND name = ?2 COLLATE NOCASE",
                     -1, &q, nullptr);
  sqlite3_bind_text(q, 1, type, -1, SQLITE_STATIC);
  sqlite3_bind_text(q, 2, name.c_str(), -1, SQLITE_TRANSIENT);
  std::string table;
  if (sqlite3_step(q) == SQLITE_ROW) table = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
  sqlite3_finalize(q);
  return table;
}

// Without the block of pages that each new page cache starts with (each
// temporary table of a query has one), freeing a statement's caches no
// longer hands memory back to the system only to ask for it again at the
// next statement: that churn was most of a conversion's CPU. SQLite takes
// the setting only before its first use in the process; later it stays as
// it is.
void ConfigureSqliteOnce() {
  static const int configured = [] {
    // Without its statistics every allocation SQLite makes would take a
    // process-wide mutex and update counters that nothing here reads.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  }();
  (void)configured;
}

// A server keeps its working set in memory: each session's page cache may
// grow to this many KiB (SQLite's own default is 2000), taken as it is needed.
constexpr long long kDefaultPageCacheKib = 32 * 1024;
constexpr const char* kPageCacheSetting = "KV_STANDIN_PAGE_CACHE_KIB";

// The setting's value; false when it is set to anything but a whole number
// of KiB from 1 to 1 TiB.
bool PageCacheKib(long long& kib) {
  const char* text = std::getenv(kPageCacheSetting);
  kib = kDefaultPageCacheKib;
  if (!text || !*text) return true;
  long long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || value > (1LL << 30)) return false;
    value = value * 10 + (*p - '0');
  }
  if (value < 1 || value > (1LL << 30)) return false;
  kib = value;
  return true;
}

// Whether the text's first two words are these (any case).
bool StartsWithWords(const std::string& text, const char* first, const char* second) {
  size_t at = text.find_first_not_of(" \t\r\n");
  for (const char* word : {first, second}) {
    const size_t n = std::strlen(word);
    if (at == std::string::npos || text.size() < at + n || strncasecmp(text.c_str() + at, word, n) != 0) return false;
    at = text.find_first_not_of(" \t\r\n", at + n);
  }
  return true;
}

}  // namespace

void Statement::Impl::RunSession() {
  switch (rewritten.sessionAction) {
    case RuleAction::LockTimeout: {
      const long ms = std::stol(rewritten.sessionValue);
      // -1 waits for ever, as the server does.
      session->lockTimeoutMs = ms < 0 ? 0x7fffffff : static_cast<int>(std::min<long>(ms, 0x7fffffff));
      sqlite3_busy_timeout(session->db, session->lockTimeoutMs);
      break;
    }
    case RuleAction::AnsiPadding:
      session->ansiPadding = SameWord(rewritten.sessionValue, "ON");
      break;
    default:
      break;
  }
}

void Statement::Impl::Begin() {
  sqlite3* db = session->db;
  if (!rewritten.checkIndexTable.empty()) {
    const std::string table = TableOf(db, "index", rewritten.checkIndexName);
    if (table.empty() || !SameWord(table, rewritten.checkIndexTable))
      session->Raise(
          ConditionError(Condition::NoSuchIndex, rewritten.checkIndexTable + "." + rewritten.checkIndexName));
  }
  if (!rewritten.constraintTable.empty()) {
    if (TableOf(db, "table", rewritten.constraintTable).empty())
      session->Raise(ConditionError(Condition::NoSuchTable, rewritten.constraintTable));
    session->Exec(
        "CREATE TABLE IF NOT EXISTS main.standin_constraint_state(table_name TEXT PRIMARY KEY COLLATE NOCASE, enabled "
        "INTEGER)");
  }
  session->BeforeStatement();
  // An update lock is a write intent on the table's file, held to the end of the transaction.
  if (!session->autocommit)
    for (const auto& intent : lockIntents) session->Exec(intent);
  started = true;
}

void Statement::Impl::SetUpBindChecks(const WrappedValues& wrapped) {
  if (wrapped.values.empty() || sqlite3_column_count(stmt) != 0) return;
  // Each parameter SQLite numbers must be one written here, used once.
  const int count = sqlite3_bind_parameter_count(stmt);
  if (static_cast<size_t>(count) != wrapped.parameters.size()) return;
  for (int k = 1; k <= count; ++k) {
    const char* name = sqlite3_bind_parameter_name(stmt, k);
    const std::string& written = wrapped.parameters[static_cast<size_t>(k - 1)];
    if (name ? written != name : written != "?") return;
  }
  std::vector<BindCheck> checks(static_cast<size_t>(count) + 1);
  for (const auto& v : wrapped.values) {
    if (v.parameter == 0) continue;  // checked where it is written
    if (checks[v.parameter].spec) return;
    checks[v.parameter].spec = &session->specs[static_cast<size_t>(v.spec)];
    checks[v.parameter].check = checks[v.parameter].spec->check;
  }
  bindChecks = std::move(checks);
}

bool Statement::Impl::CheckAtBind(BindCheck& bound, const WrittenValue& in, WrittenValue& out) {
  const ColumnSpec& spec = *bound.spec;
  Fit fit;
  if (in.type == WrittenValue::Type::Integer && spec.check.kind == ColumnCheck::Kind::Text) {
    // As SQLite writes an integer as text.
    char digits[24];
    WrittenValue asText = in;
    asText.text = {digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, in.integer).ptr - digits)};
    asText.textKnown = true;
    fit = FitValue(*session->dialect, spec, session->options.user, asText, out, refusal);
  } else {
    fit = FitValue(*session->dialect, spec, session->options.user, in, out, refusal);
  }
  if (refusal) refusal.reset();
  const bool defer = fit == Fit::Refuse;
  if (bound.deferred != defer) {
    deferredCount += defer ? 1 : -1;
    bound.deferred = defer;
  }
  return fit == Fit::Replace;
}

void Statement::Impl::BindRefitted(int index, BindCheck& bound, const WrittenValue& in, bool inPlace) {
  WrittenValue out;
  BindValue(index, CheckAtBind(bound, in, out) ? out : in, inPlace);
}

sqlite3_stmt* Statement::Impl::WithBindingsInChecked() {
  if (!checked) {
    const std::string& text = rewritten.sql;
    if (sqlite3_prepare_v3(session->db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &checked, nullptr) != SQLITE_OK)
      session->RaiseSqlite();
  }
  Check(sqlite3_transfer_bindings(stmt, checked));
  return checked;
}

Statement::Statement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Statement::~Statement() = default;

int Statement::ParameterCount() const { return impl_->stmt ? sqlite3_bind_parameter_count(impl_->stmt) : 0; }
std::string Statement::ParameterName(int i) const {
  const char* name = impl_->stmt ? sqlite3_bind_parameter_name(impl_->stmt, i) : nullptr;
  return name ? name : "";
}
void Statement::BindNull(int i) { impl_->BindChecked(i, {}); }
void Statement::BindInt64(int i, std::int64_t v) {
  WrittenValue in;
  in.type = WrittenValue::Type::Integer;
  in.integer = v;
  impl_->BindChecked(i, in);
}
void Statement::BindDouble(int i, double v) {
  WrittenValue in;
  in.type = WrittenValue::Type::Float;
  in.real = v;
  impl_->BindChecked(i, in);
}
namespace {

bool SameFields(const DateFields& a, const DateFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.withTime == b.withTime && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.millis == b.millis;
}

WrittenValue BoundText(std::string_view v, bool ansiPadding) {
  if (!ansiPadding)
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  WrittenValue in;
  in.type = WrittenValue::Type::Text;
  in.text = v;
  in.textKnown = true;
  return in;
}

}  // namespace

void Statement::BindText(int i, std::string_view v) {
  impl_->BindChecked(i, BoundText(v, impl_->session->KeepsBlanks()));
}
void Statement::BindTextInPlace(int i, std::string_view v) {
  impl_->BindChecked(i, BoundText(v, impl_->session->KeepsBlanks()), true);
}
bool Statement::BindDate(int i, const DateFields& date) {
  Impl& s = *impl_;
  if (s.dateTexts.empty() && s.stmt) {
    s.dateTexts.resize(static_cast<size_t>(sqlite3_bind_parameter_count(s.stmt)) + 1);
    s.dateSlots = s.dateTexts.size();
  }
  const bool inPlace = i > 0 && static_cast<size_t>(i) < s.dateSlots;
  if (inPlace) {
    Impl::DateTextBuffer& held = s.dateTexts[static_cast<size_t>(i)];
    if (held.held && SameFields(held.fields, date)) {
      if (auto* bound = s.CheckOf(i)) s.Passed(*bound);
      return true;
    }
    held.held = false;  // its text is written over now
  }
  char local[kDateTextSize];
  char(&text)[kDateTextSize] = inPlace ? s.dateTexts[static_cast<size_t>(i)].text : local;
  const size_t n =
      DateText(date.year, date.month, date.day, date.withTime, date.hour, date.minute, date.second, date.millis, text);
  if (n == 0) return false;
  // A date's text ends in a digit: no blank to trim.
  WrittenValue in;
  in.type = WrittenValue::Type::Text;
  in.text = {text, n};
  in.textKnown = true;
  in.date = &date;
  if (s.BindChecked(i, in, inPlace) && inPlace) {
    Impl::DateTextBuffer& held = s.dateTexts[static_cast<size_t>(i)];
    held.fields = date;
    held.held = true;
  }
  return true;
}
void Statement::BindBlob(int i, const void* data, std::size_t size) {
  impl_->Rebinding(i);
  if (auto* bound = impl_->CheckOf(i)) impl_->Passed(*bound);  // a blob passes
  impl_->Check(sqlite3_bind_blob64(impl_->stmt, i, size ? data : "", size, SQLITE_TRANSIENT));
}
void Statement::ClearBindings() {
  if (!impl_->stmt) return;
  sqlite3_clear_bindings(impl_->stmt);
  for (auto& date : impl_->dateTexts) date.held = false;
  for (auto& bound : impl_->bindChecks) bound.deferred = false;
  impl_->deferredCount = 0;
}

bool Statement::Step() {
  Impl& s = *impl_;
  if (!s.session) throw EngineError(0, "08003", "the session of this statement is closed");
  if (!s.stmt) {
    s.RunSession();
    return false;
  }
  // A no-wait statement meets a held lock at once; the session's wait comes back after it.
  struct NoWait {
    sqlite3* db;
    int restore;
    ~NoWait() {
      if (db) sqlite3_busy_timeout(db, restore);
    }
  } noWait{s.rewritten.noWait ? s.session->db : nullptr, s.session->lockTimeoutMs};
  if (noWait.db) sqlite3_busy_timeout(noWait.db, 0);
  if (!s.started) s.Begin();
  // The bindings go back to `stmt` once the checked text has run.
  struct Run {
    Impl& s;
    sqlite3_stmt* stmt;
    ~Run() {
      if (stmt == s.stmt) return;
      sqlite3_reset(stmt);
      sqlite3_transfer_bindings(stmt, s.stmt);
    }
  } run{s, s.deferredCount > 0 ? s.WithBindingsInChecked() : s.stmt};
  const int rc = sqlite3_step(run.stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    s.changes = sqlite3_stmt_readonly(run.stmt) ? 0 : sqlite3_changes64(s.session->db);
    sqlite3_reset(run.stmt);
    s.started = false;
    return false;
  }
  s.started = false;
  s.session->RaiseStepFailure(run.stmt);
}

void Statement::Reset() {
  if (impl_->stmt) sqlite3_reset(impl_->stmt);
  impl_->started = false;
}

int Statement::ColumnCount() const { return impl_->stmt ? sqlite3_column_count(impl_->stmt) : 0; }
std::string Statement::ColumnName(int c) const {
  const char* n = sqlite3_column_name(impl_->stmt, c);
  return n ? n : "";
}
std::string Statement::ColumnDeclType(int c) const {
  const char* t = sqlite3_column_decltype(impl_->stmt, c);
  return t ? t : "";
}
ValueKind Statement::ColumnKind(int c) const {
  switch (sqlite3_column_type(impl_->stmt, c)) {
    case SQLITE_INTEGER:
      return ValueKind::Integer;
    case SQLITE_FLOAT:
      return ValueKind::Real;
    case SQLITE_TEXT:
      return ValueKind::Text;
    case SQLITE_BLOB:
      return ValueKind::Blob;
    default:
      return ValueKind::Null;
  }
}
std::int64_t Statement::ColumnInt64(int c) const { return sqlite3_column_int64(impl_->stmt, c); }
double Statement::ColumnDouble(int c) const { return sqlite3_column_double(impl_->stmt, c); }
std::string_view Statement::ColumnText(int c) const {
  const unsigned char* t = sqlite3_column_text(impl_->stmt, c);
  return t ? std::string_view(reinterpret_cast<const char*>(t), sqlite3_column_bytes(impl_->stmt, c))
           : std::string_view();
}
std::string_view Statement::ColumnBlob(int c) const {
  const void* b = sqlite3_column_blob(impl_->stmt, c);
  return b ? std::string_view(static_cast<const char*>(b), sqlite3_column_bytes(impl_->stmt, c)) : std::string_view();
}
std::int64_t Statement::Changes() const { return impl_->changes; }
const std::string& Statement::Text() const { return impl_->rewritten.sql; }

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Session::~Session() = default;

std::unique_ptr<Session> Session::Open(const Dialect& dialect, const SessionOptions& options) {
  ConfigureSqliteOnce();
  auto impl = std::make_unique<Impl>();
  impl->dialect = &dialect;
  impl->rules.emplace(dialect);
  impl->options = options;
  impl->lockTimeoutMs = dialect.defaultLockTimeoutMs;
  if (!options.tracePath.empty())
    impl->traceFd = ::open(options.tracePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (!CheckLogin(options.dataDirectory, options.user, options.password))
    impl->Raise(ConditionError(Condition::LoginFailed, options.user));
  std::string file, sequence;
  try {
    file = DatabaseFile(options.dataDirectory, options.database);
    sequence = SequenceFile(options.dataDirectory, options.database);
  } catch (const EngineError&) {
    impl->Raise(ConditionError(Condition::NoSuchDatabase, options.database));
  }
  if (::access(file.c_str(), R_OK | W_OK) != 0 || ::access(sequence.c_str(), R_OK | W_OK) != 0)
    impl->Raise(ConditionError(Condition::NoSuchDatabase, options.database));
  impl->file = file;
  if (sqlite3_open_v2(file.c_str(), &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, CoalescingVfs()) !=
      SQLITE_OK)
    impl->Raise(ConditionError(Condition::NoSuchDatabase, options.database));
  sqlite3_extended_result_codes(impl->db, 1);
  // A statement's cursors and values come from the connection's own slots
  // rather than the heap: an insert into a table of many indexes opens a
  // cursor on each, every time it runs.
  sqlite3_db_config(impl->db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 1200, 500);
  sqlite3_busy_timeout(impl->db, impl->lockTimeoutMs);
  {
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(impl->db, "ATTACH DATABASE ?1 AS standin_seq", -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, sequence.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE) impl->RaiseSqlite();
  }
  // Commits hand their writes to the system and keep the rollback journal,
  // so they survive the end of the process, killed or not; they do not wait
  // for the disk (four syncs a commit were most of a conversion's time), so
  // a crash of the machine may lose them or leave the file damaged. The
  // journal is emptied at a commit, not made and removed again.
  impl->Exec(
      "PRAGMA main.synchronous=OFF; PRAGMA standin_seq.synchronous=OFF; PRAGMA main.journal_mode=TRUNCATE; "
      "PRAGMA standin_seq.journal_mode=TRUNCATE");
  long long cacheKib = 0;
  if (!PageCacheKib(cacheKib))
    impl->Raise(ConditionError(Condition::Other,
                               std::string(kPageCacheSetting) + " must be a whole number of KiB from 1 to 1073741824"));
  impl->Exec("PRAGMA main.cache_size=-" + std::to_string(cacheKib));
  static int sessions = 0;
  impl->number = ++sessions;
  impl->Trace("-- session " + std::to_string(impl->number) + " opened: user " + options.user + ", database " +
              options.database);
  dialect.registerFunctions(impl->db);
  sqlite3_create_function(
      impl->db, "standin_value", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, impl.get(),
      [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        auto* session = static_cast<Session::Impl*>(sqlite3_user_data(ctx));
        const long long n = sqlite3_value_int64(argv[1]);
        if (n < 0 || static_cast<size_t>(n) >= session->specs.size()) {
          sqlite3_result_error(ctx, "standin_value: no such column check", -1);
          return;
        }
        std::optional<ConditionError> error;
        if (!FitValue(*session->dialect, session->specs[static_cast<size_t>(n)], session->options.user, ctx, argv[0],
                      error)) {
          if (!error) error.emplace(Condition::Other);
          session->valueError = error;
          sqlite3_result_error(ctx, error->what(), -1);
        }
      },
      nullptr, nullptr);
  RegisterAppLock(impl->db, file);
  for (const char* view : dialect.catalog) {
    std::string sql = view;
    for (size_t at; (at = sql.find("{database}")) != std::string::npos;) sql.replace(at, 10, options.database);
    impl->Exec(sql);
  }
  return std::unique_ptr<Session>(new Session(std::move(impl)));
}

std::unique_ptr<Statement> Session::Prepare(std::string_view sql) {
  impl_->Trace(sql);
  auto s = std::make_unique<Statement::Impl>();
  try {
    s->rewritten = Rewrite(*impl_->rules, sql);
  } catch (const ConditionError& e) {
    impl_->Raise(e);
  }
  s->session = impl_.get();
  if (!impl_->ansiPadding && impl_->options.paddingFixedByColumn &&
      StartsWithWords(s->rewritten.sql, "CREATE", "TABLE"))
    impl_->Raise(ConditionError(Condition::NotSupported, "CREATE TABLE under SET ANSI_PADDING OFF"));
  if (!s->rewritten.isSession) {
    const char* tail = nullptr;
    WrappedValues wrapped;
    s->rewritten.sql = impl_->WithValueChecks(s->rewritten.sql, &wrapped);
    // Checked at bind time where they can be (see Statement::Impl).
    const bool bindChecks =
        std::any_of(wrapped.values.begin(), wrapped.values.end(), [](const auto& v) { return v.parameter != 0; });
    const std::string& text = bindChecks ? wrapped.withoutLoneParameters : s->rewritten.sql;
    if (sqlite3_prepare_v3(impl_->db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &s->stmt,
                           &tail) != SQLITE_OK)
      impl_->RaiseSqlite();
    if (!s->stmt) impl_->Raise(ConditionError(Condition::SyntaxError, "end of statement"));
    for (; tail && *tail; ++tail)
      if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';')
        impl_->Raise(ConditionError(Condition::NotSupported, "several statements in one batch"));
    if (bindChecks) {
      s->SetUpBindChecks(wrapped);
      if (s->bindChecks.empty()) {  // the checks stay in the text
        sqlite3_finalize(s->stmt);
        s->stmt = nullptr;
        if (sqlite3_prepare_v3(impl_->db, s->rewritten.sql.c_str(), static_cast<int>(s->rewritten.sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &s->stmt, nullptr) != SQLITE_OK)
          impl_->RaiseSqlite();
      }
    }
  }
  for (const auto& table : s->rewritten.lockTables)
    s->lockIntents.push_back("DELETE FROM " + impl_->SchemaOf(table) + "." + QuoteWith(table, '"') + " WHERE 0");
  impl_->statements.insert(s.get());
  return std::unique_ptr<Statement>(new Statement(std::move(s)));
}

void Session::Execute(std::string_view sql) {
  auto s = Prepare(sql);
  while (s->Step()) {
  }
}

void Session::SetAutocommit(bool on) {
  if (on && !impl_->autocommit) Commit();
  impl_->autocommit = on;
}
bool Session::Autocommit() const { return impl_->autocommit; }
bool Session::InTransaction() const { return !sqlite3_get_autocommit(impl_->db); }

void Session::Commit() {
  if (sqlite3_get_autocommit(impl_->db)) return;
  impl_->Exec("COMMIT");  // open results survive, as the server's static cursors do
}

void Session::Rollback() {
  if (sqlite3_get_autocommit(impl_->db)) return;
  impl_->CloseCursors();
  impl_->Exec("ROLLBACK");
}

void Session::BeginArray() {
  if (impl_->autocommit && sqlite3_get_autocommit(impl_->db)) {
    impl_->Exec("SAVEPOINT standin_array");
    impl_->inArray = true;
  }
}

void Session::EndArray() {
  if (impl_->inArray) {
    impl_->inArray = false;
    impl_->Exec("RELEASE standin_array");
  }
}

int Session::LockTimeoutMs() const { return impl_->lockTimeoutMs; }
bool Session::AnsiPadding() const { return impl_->ansiPadding; }
const std::string& Session::Database() const { return impl_->options.database; }
const std::string& Session::User() const { return impl_->options.user; }
const std::string& Session::FilePath() const { return impl_->file; }
const Dialect& Session::GetDialect() const { return *impl_->dialect; }

}  // namespace sqlengine
