#pragma once
#include <sql.h>
#include <sqlext.h>

#include <span>

namespace odbcstandin {
// The SQL_API_ numbers of every entry point the driver exports, for SQLGetFunctions.
std::span<const SQLUSMALLINT> ExportedFunctions();
// Frees a statement handle (the body of SQLFreeHandle and SQLFreeStmt(SQL_DROP)).
SQLRETURN FreeStatement(SQLHANDLE statement);
}  // namespace odbcstandin
