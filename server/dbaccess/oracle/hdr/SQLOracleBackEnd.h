#pragma once
// The Oracle back end of the SQL layer: the version 7 call interface of the
// Oracle client library, loaded by name when the first connection opens.
#include <memory>

#include "SQLBackEnd.h"

// The environment variable that names the client library (a file name that
// the dynamic loader searches for, or a path).
inline constexpr const char* kSQLOracleClientLibraryVariable = "KV_ORACLE_CLIENT_LIBRARY";
// The name used when the variable is not set: the client library of an
// Oracle installation on this platform.
inline constexpr const char* kSQLOracleDefaultClientLibrary = "libclntsh.so";

std::unique_ptr<SQLBackEndConnection> SQLMakeOracleBackEnd();
// Makes it the back end of SQLDbms::Oracle connections.
void SQLRegisterOracleBackEnd();
