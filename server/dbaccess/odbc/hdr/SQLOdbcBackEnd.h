#pragma once
// The SQL Server back end: the ODBC 3 calls of the unixODBC driver manager,
// through whatever SQL Server driver the data source names.
#include <memory>
#include <string>

#include "SQLBackEnd.h"

std::unique_ptr<SQLBackEndConnection> SQLCreateOdbcBackEnd();
// Registers it as the back end of SQL Server connections.
void SQLRegisterOdbcBackEnd();

// The connection string of a logon. Every value is in braces, so that a ";"
// in a password cannot add or replace an attribute; a value holding a NUL is
// refused (SQLBackEndError). The string holds the password: never log it.
std::string SQLOdbcConnectionString(const SQLLogonArgs& args);
