#pragma once
// A unit of work on one connection. Scopes nest: only the outermost scope
// commits, when it ends normally. A scope that ends because an exception
// passes through it rolls back; an outermost commit refuses (rolls back and
// raises) when an inner scope ended that way.
#include <cstdint>

#include "SQLValue.h"

class SQLTransaction {
 public:
  explicit SQLTransaction(SQLConnection* connection = nullptr);
  // A commit error leaves the destructor only when no other exception is
  // passing; otherwise it is reported.
  virtual ~SQLTransaction() noexcept(false);
  SQLTransaction(const SQLTransaction&) = delete;
  SQLTransaction& operator=(const SQLTransaction&) = delete;

  bool Commit();
  bool CommitNow();
  bool Rollback();
  bool IsNested() const;
  // Levels 1 read uncommitted, 2 read committed, 3 repeatable read, 4 serializable.
  bool SetIsolationLevel(int32_t level);
  bool ForUpdate() const { return forUpdate_; }
  bool NoWait() const { return noWait_; }
  SQLConnection* Connection() const { return connection_; }

 protected:
  bool forUpdate_ = false;
  bool noWait_ = false;

 private:
  SQLTransaction* Outermost();
  bool CommitOutermost();

  SQLConnection* connection_;
  bool done_ = false;
  bool innerAbandoned_ = false;
  SQLDbms dbms_;
  int uncaught_;
};

bool SQLTransactionForUpdate(const SQLConnection* connection);
bool SQLTransactionNoWait(const SQLConnection* connection);
