#pragma once
// The layer's texts are code page 1252 bytes; the driver takes and gives them
// as UTF-16 (SQL_C_WCHAR), which every SQL Server driver converts exactly,
// whatever the client's locale.
#include <sql.h>

#include <cstddef>

namespace odbc {

// Writes the n bytes as n UTF-16 units.
void Cp1252ToWide(const char* text, size_t n, SQLWCHAR* out);
// Writes the n units as n bytes; a character that code page 1252 has not
// becomes '?', as the server writes it into a varchar column.
void WideToCp1252(const SQLWCHAR* text, size_t n, char* out);

}  // namespace odbc
