#pragma once
// The Oracle back end of the SQL layer: the version 7 call interface of the
// Oracle client library, loaded by name when the first connection opens.
#include <memory>
#include <string>

#include "SQLBackEnd.h"

// The environment variable that names the client library (a file name that
// the dynamic loader searches for, or a path).
inline constexpr const char* kSQLOracleClientLibraryVariable = "KV_ORACLE_CLIENT_LIBRARY";
// The name used when the variable is not set: the client library of an
// Oracle installation on this platform.
inline constexpr const char* kSQLOracleDefaultClientLibrary = "libclntsh.so";

// The client character set of the product's texts (code page 1252). The
// library reads NLS_LANG when it loads: unset, the back end sets it to
// ".WE8MSWIN1252" first; set, it must name this character set.
inline constexpr const char* kSQLOracleClientCharset = "WE8MSWIN1252";

// The refusal of an NLS_LANG value whose character set is not code page
// 1252's (the client would convert every accented letter wrongly), or empty.
std::string SQLOracleNlsLangRefusal(const char* nlsLang);

std::unique_ptr<SQLBackEndConnection> SQLMakeOracleBackEnd();
// Makes it the back end of SQLDbms::Oracle connections.
void SQLRegisterOracleBackEnd();
