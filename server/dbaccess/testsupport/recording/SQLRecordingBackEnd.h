#pragma once
// A back end for tests: records every call and its SQL text, fails a chosen
// call or array row on request, and keeps the rows in an in-memory SQLite
// database so that what the layer writes can be read back. It speaks for
// either DBMS: it takes the layer's texts of both, after removing the lock
// clauses and escapes that SQLite does not know.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SQLBackEnd.h"

struct SQLRecordedCall {
  std::string op;      // "Logon", "Prepare", "Execute", "ExecuteDirect", "Fetch", "Commit", ...
  std::string text;    // the SQL text, where the call has one
  int64_t rows = 0;    // rows asked for (Execute, Fetch)
  int connection = 0;  // which connection of the server made the call (1 = first opened)
};

class SQLRecordingServer : public std::enable_shared_from_this<SQLRecordingServer> {
 public:
  explicit SQLRecordingServer(std::string dbmsName = "Microsoft SQL Server");
  ~SQLRecordingServer();

  // Registers this server as the back end of both DBMS.
  void Install();
  // Runs SQL on the server directly (fixtures); throws std::runtime_error.
  void Exec(const std::string& sql);
  int64_t QueryInt(const std::string& sql);
  std::string QueryText(const std::string& sql);

  // The (skip+1)-th next call of op fails with the code and message.
  void FailNext(const std::string& op, int32_t code, const std::string& message, int skip = 0);
  // The next array execution fails at this row (from 0), rows before it written.
  void FailArrayRow(int32_t row, int32_t code, const std::string& message);

  std::vector<SQLRecordedCall> calls;
  std::vector<SQLRecordedCall> CallsOf(const std::string& op) const;
  std::vector<std::string> TextsOf(const std::string& op) const;
  size_t Count(const std::string& op) const { return CallsOf(op).size(); }
  std::string dbmsName;
  std::string lastLogonUser;
  // Statements are recorded only, not run (texts for tables that do not exist).
  bool recordOnly = false;

  // For the back end.
  void Record(const std::string& op, const std::string& text, int64_t rows, int connection);
  // Throws when a failure was planned for op.
  void CheckFail(const std::string& op);
  bool TakeArrayFailure(int32_t& row, int32_t& code, std::string& message);
  const std::string& Uri() const { return uri_; }
  const std::string& SequenceUri() const { return sequenceUri_; }
  int NextConnectionNumber() { return ++connections_; }

 private:
  struct Planned {
    std::string op;
    int32_t code;
    std::string message;
    int skip;
  };
  std::vector<Planned> planned_;
  bool arrayFail_ = false;
  int32_t arrayRow_ = 0, arrayCode_ = 0;
  std::string arrayMessage_;
  std::string uri_, sequenceUri_;
  void* admin_ = nullptr;  // keeps the in-memory databases alive
  int connections_ = 0;
};

// The SQLite form of a layer text: lock clauses, escapes and session settings
// taken out. Empty for a text that is only recorded (session settings).
std::string SQLRecordingTranslate(const std::string& text);
