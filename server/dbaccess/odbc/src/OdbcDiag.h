#pragma once
// Reading the driver's diagnostics and turning failures into SQLBackEndError.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "SQLBackEnd.h"

namespace odbc {

struct Diagnostic {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
};

// Record `number` (from 1) of a handle; false when there is none.
bool ReadDiag(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, Diagnostic& out);
// The first record, or an empty one.
Diagnostic FirstDiag(SQLSMALLINT type, SQLHANDLE handle);

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Raises the handle's first diagnostic; `fallback` when the driver left none.
[[noreturn]] void Raise(SQLSMALLINT type, SQLHANDLE handle, const std::string& fallback, int64_t rowsProcessed = -1);

}  // namespace odbc
