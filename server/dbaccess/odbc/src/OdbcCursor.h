#pragma once
#include <sql.h>

#include <memory>

#include "SQLBackEnd.h"

namespace odbc {
// A statement handle on the connection; `connected` turns false when the
// connection goes, after which the handle is no longer freed here.
std::unique_ptr<SQLBackEndCursor> MakeCursor(SQLHDBC dbc, std::shared_ptr<bool> connected);
}  // namespace odbc
