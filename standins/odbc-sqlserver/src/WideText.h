// The server's narrow texts are in code page 1252, as a SQL Server varchar
// column of a Latin1 collation keeps them; SQL_C_WCHAR buffers are UTF-16LE,
// as the unixODBC driver manager passes them on Linux.
#pragma once

#include <cstddef>
#include <string>

namespace odbcstandin {

// UTF-16LE code units to code page 1252; a character the code page cannot
// hold becomes '?', as the server stores it in a varchar column.
std::string WideToNarrow(const char16_t* text, size_t units);
// The same of `units` code units at `bytes`, which need not be aligned for
// char16_t, into `out` (its memory kept from one text to the next).
void WideToNarrowInto(const char* bytes, size_t units, std::string& out);
// Code page 1252 to UTF-16LE code units (the five unassigned bytes map to
// the C1 controls of the same value).
std::u16string NarrowToWide(const std::string& text);

}  // namespace odbcstandin
