#pragma once
// The one error type of the SQL layer: the error text plus the server's native
// error code (0 when the error does not come from the server).
#include <cstdint>
#include <string>

#include "KVCOREException.h"

class SQLConnection;

class SQLException : public KvException {
 public:
  // Writes the report to the log at construction (the error is logged where it
  // happens); then rolls back the registered error connection, if any.
  SQLException(const std::string& text, int32_t nativeCode, bool log = true);
  SQLException(const SQLException&) = default;
  SQLException& operator=(const SQLException&) = default;

  int32_t NativeCode() const noexcept { return nativeCode_; }
  std::string Text() const { return what(); }
  // Shows the error to the person at the console: the caption (message 226010)
  // and the text on standard error. Never waits for an answer.
  void Report() const;
  // Oracle 54; SQL Server 1222, -243, -244 (current connection's DBMS).
  bool IsLockConflict() const;

 private:
  int32_t nativeCode_;
};

// The connection that every SQLException rolls back (none at start).
void SQLSetErrorConnection(SQLConnection* connection);
