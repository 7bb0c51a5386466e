#include "SQLTransaction.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "KvSeam.h"
#include "SQLBackEnd.h"
#include "SQLConnection.h"
#include "SQLEndOfScope.h"
#include "SQLException.h"

namespace {
std::vector<SQLTransaction*>& OpenTransactions() {
  static std::vector<SQLTransaction*> list;
  return list;
}
}  // namespace

SQLTransaction::SQLTransaction(SQLConnection* connection)
    : connection_(connection ? connection : SQLConnection::Current()),
      dbms_(connection_ ? connection_->Dbms() : SQLDbms::Oracle),
      uncaught_(std::uncaught_exceptions()) {
  OpenTransactions().push_back(this);
}

bool SQLTransaction::IsNested() const {
  for (const SQLTransaction* t : OpenTransactions())
    if (t != this && t->connection_ == connection_) return true;
  return false;
}

SQLTransaction* SQLTransaction::Outermost() {
  for (SQLTransaction* t : OpenTransactions())
    if (t->connection_ == connection_) return t;
  return this;
}

bool SQLTransaction::CommitOutermost() {
  if (connection_ == nullptr) return false;
  if (innerAbandoned_) {
    // An inner unit of work failed and its exception was caught on the way
    // out: committing would make its partial work durable.
    innerAbandoned_ = false;
    connection_->Rollback();
    throw SQLException("Transaction not committed: an inner transaction ended by an error; its work was rolled back",
                       0);
  }
  return connection_->Commit();
}

bool SQLTransaction::Commit() {
  if (IsNested()) return true;
  return CommitOutermost();
}

bool SQLTransaction::CommitNow() { return connection_ ? connection_->Commit() : false; }

bool SQLTransaction::Rollback() {
  done_ = true;
  Outermost()->innerAbandoned_ = false;
  return connection_ ? connection_->Rollback() : false;
}

SQLTransaction::~SQLTransaction() noexcept(false) {
  bool nested = IsNested();
  bool unwinding = std::uncaught_exceptions() > uncaught_;
  if (nested && unwinding && !done_) Outermost()->innerAbandoned_ = true;
  auto& list = OpenTransactions();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (done_ || nested || connection_ == nullptr) return;
  SQLEndOfScope("Transaction end failed while another error was passing: ", [&] {
    if (unwinding)
      connection_->Rollback();
    else
      CommitOutermost();
  });
}

bool SQLTransaction::SetIsolationLevel(int32_t level) {
  if (IsNested() || connection_ == nullptr) return false;
  if (dbms_ == SQLDbms::Oracle) {
    if (level == 1) return false;
    const char* name = level == 4 ? "SERIALIZABLE" : "READ COMMITTED";
    if (level != 0 && level != 2 && level != 3 && level != 4) return false;
    connection_->ExecuteText(std::string("SET TRANSACTION ISOLATION LEVEL ") + name);
    return true;
  }
  static const int32_t odbc[] = {0, 1, 2, 4, 8};
  if (level < 1 || level > 4) return false;
  SQLBackEndConnection* b = connection_->BackEnd();
  if (b == nullptr) return false;
  try {
    if (b->GetIsolation() == odbc[level]) return true;
    b->SetIsolation(odbc[level]);
  } catch (const SQLBackEndError& e) {
    throw SQLException(e.what(), e.NativeCode());
  }
  return true;
}

bool SQLTransactionForUpdate(const SQLConnection* connection) {
  for (const SQLTransaction* t : OpenTransactions())
    if (t->Connection() == connection && t->ForUpdate()) return true;
  return false;
}

bool SQLTransactionNoWait(const SQLConnection* connection) {
  for (const SQLTransaction* t : OpenTransactions())
    if (t->Connection() == connection && t->NoWait()) return true;
  return false;
}
