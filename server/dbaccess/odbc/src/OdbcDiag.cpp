#include "OdbcDiag.h"

namespace odbc {

bool ReadDiag(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, Diagnostic& out) {
  SQLCHAR state[6] = {};
  SQLCHAR message[512] = {};  // at most 511 characters are used
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetDiagRec(type, handle, number, state, &native, message, sizeof message, &length))) return false;
  out.state = reinterpret_cast<const char*>(state);
  out.native = native;
  out.message = reinterpret_cast<const char*>(message);
  return true;
}

Diagnostic FirstDiag(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostic d;
  ReadDiag(type, handle, 1, d);
  return d;
}

void Raise(SQLSMALLINT type, SQLHANDLE handle, const std::string& fallback, int64_t rowsProcessed) {
  Diagnostic d;
  if (!ReadDiag(type, handle, 1, d)) d.message = fallback;
  throw SQLBackEndError(d.native, d.message, rowsProcessed);
}

}  // namespace odbc
