/*
 * Creating one of these errors also rolls back the connection set through SQLSetErrorConnection if
 * it is connected, so the open transaction is lost even when the exception is caught.
 */
#include "SQLException.h"

#include <cstdio>

#include "KvSeam.h"
#include "SQLConnection.h"

namespace {
SQLConnection*& ErrorConnection() {
  static SQLConnection* connection = nullptr;
  return connection;
}
}  // namespace

void SQLSetErrorConnection(SQLConnection* connection) { ErrorConnection() = connection; }

SQLException::SQLException(const std::string& text, int32_t nativeCode, bool log)
    : KvException(text, log), nativeCode_(nativeCode) {
  SQLConnection* c = ErrorConnection();
  if (c && c->Connected()) {
    try {
      c->Rollback();
    } catch (const KvException&) {
      // The rollback's own error was logged as it was made.
    }
  }
}

void SQLException::Report() const {
  std::fprintf(stderr, "\n--%s--\n%s\n", kvseam::Message(226010).c_str(), what());
  std::fflush(stderr);
}

// The codes are read by the DBMS of the current connection, which need not be the one that failed.
// Without a current connection the answer is false.
bool SQLException::IsLockConflict() const {
  const SQLConnection* c = SQLConnection::Current();
  if (c == nullptr) return false;
  if (c->Dbms() == SQLDbms::Oracle) return nativeCode_ == 54;
  return nativeCode_ == 1222 || nativeCode_ == -243 || nativeCode_ == -244;
}
