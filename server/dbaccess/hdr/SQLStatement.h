#pragma once
// The base of every statement, and the plain statement that runs a text
// written by the caller. A statement builds its SQL text for its connection's
// DBMS on the first execution, keeps text, cursor and bindings while it is
// executed again with new values in the bound variables, and is reset to be
// built anew.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SQLValue.h"

class SQLBackEndCursor;
class SQLBackEndError;
class SQLStatement;
struct SQLBufferBinding;

// The WHERE text (without the word WHERE) of a statement. Bound values are
// bound on the owning statement; their placeholder is appended.
class SQLWhereText {
 public:
  explicit SQLWhereText(SQLStatement* owner = nullptr) : owner_(owner) {}
  SQLWhereText& Append(const std::string& text);
  SQLWhereText& AppendInt(int32_t value);
  SQLWhereText& AppendLong(int64_t value);
  // A character literal, quotes doubled.
  SQLWhereText& AppendQuoted(const std::string& text);
  SQLWhereText& BindInt(int32_t* value);
  SQLWhereText& BindUnsigned(uint32_t* value);
  SQLWhereText& BindId(SQLId* value);
  SQLWhereText& BindDate(SQLDate* value);
  SQLWhereText& BindString(char* buffer, int32_t maxLength);
  const std::string& Text() const { return text_; }
  bool Empty() const { return text_.empty(); }
  void Clear() { text_.clear(); }

 private:
  SQLStatement* owner_;
  std::string text_;
};

class SQLStatement {
 public:
  explicit SQLStatement(SQLConnection* connection = nullptr);
  // Batches flush in their destructors (see SQLBatch.h).
  virtual ~SQLStatement() noexcept(false);
  SQLStatement(const SQLStatement&) = delete;
  SQLStatement& operator=(const SQLStatement&) = delete;

  void AddTable(const std::string& name);
  virtual void Execute();
  virtual void Reset();
  // The short form is the SQL text alone.
  virtual void Dump(std::string& out, bool shortForm) const;
  virtual void DumpWhere(std::string& out, size_t firstParameter) const;
  virtual std::string ValueText(size_t parameter) const;
  // Builds the text for the DBMS (and prepares it) without executing. Each
  // kind of statement composes its text once; the DBMS's forms differ only
  // below, in the composing helpers and FinishText.
  virtual void BuildText();
  bool HasBinds() const { return !params_.empty(); }
  bool Built() const { return built_; }

  // The plain statement's text, written by the caller.
  void SetSqlText(const std::string& text) { sql_ = text; }
  const std::string& SqlText() const { return sql_; }
  SQLWhereText& Where() { return where_; }
  const std::string& Tables() const { return tables_; }
  SQLConnection* Connection() const { return connection_; }
  SQLDbms Dbms() const { return dbms_; }

  // Appends a parameter; returns its placeholder (":n" on Oracle, "?" on SQL Server).
  std::string AddParameter(void* value, SQLValueType type, int32_t size, std::unique_ptr<SQLDate> date = nullptr);
  const std::vector<SQLBindValue>& Parameters() const { return params_; }
  std::string ErrorText(const std::string& prefix) const;
  // The text holds a secret: error texts and traces leave it out.
  void SetSecretText() { secret_ = true; }
  int32_t NativeErrorCode() const;
  // Ends the cursor's current statement.
  void CloseResults();

 protected:
  // Hands the parameters to the cursor; the batches bind their row arrays.
  virtual void BindParameters();
  // The value of the SQLVT_LONG_RAW parameter, if any (Oracle writes it in pieces).
  virtual const void* LongValueBuffer() const { return nullptr; }
  virtual int32_t LongValueSize() const { return 0; }

  // Refreshes every SQLVT_TIME parameter's date from its time variable.
  void RefreshTimeParameters();
  std::vector<SQLBufferBinding> ParameterBindings() const;
  // The SQL Server form of a built text: "||" outside literals becomes "+ ".
  std::string AdaptSqlServer(const std::string& text) const;
  SQLBackEndCursor& Cursor();
  // Runs a back-end call; its error becomes SQLException with this statement's trace.
  template <class F>
  auto Call(F&& f) -> decltype(f());
  [[noreturn]] void RaiseError(const SQLBackEndError& e) const;
  [[noreturn]] void RaiseErrorText(const std::string& text, int32_t code) const;
  void SetBuilt(bool built) { built_ = built; }
  void ClearParameters() { params_.clear(); }
  // Executes the built text once: prepared with parameters, else directly.
  int64_t RunBuilt();
  // Takes a composed text as the statement's text (SQL Server: adapted),
  // prepares it where the DBMS needs it and binds the parameters.
  void FinishText(const std::string& text);
  // One array execution over the first rows rows, flag set meanwhile.
  int64_t RunArray(int32_t rows, bool& inArray);
  // Before the error of a failed array row is raised: the rows written before it.
  virtual void OnArrayFailure(int64_t /*firstFailedRow*/, int64_t /*rowsApplied*/) {}

  SQLWhereText where_;
  std::string tables_;
  std::vector<SQLBindValue> params_;
  SQLConnection* connection_;
  bool built_ = false;
  std::unique_ptr<SQLBackEndCursor> cursor_;
  std::string sql_;
  SQLDbms dbms_;
  // Set by a text builder that prepared its text for this execution path.
  bool prepared_ = false;
  bool secret_ = false;
};

// The binding of one caller variable of a value type (SQLVT_TIME: its SQLDate).
SQLBufferBinding SQLBindingOf(int32_t position, SQLValueType type, void* target, int32_t size);

// The short trace of statements in error texts (always true).
extern const bool SQLShortTrace;

// The per-statement form of the "||" rewrite, for tests and the back ends.
std::string SQLRewriteConcatenation(const std::string& text);

#include "SQLStatementCall.h"
