#pragma once
// Helpers shared by the schema operations.
#include <cctype>
#include <string>

#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLStatement.h"

namespace SQLSchema {

// Runs a text on the statement, built anew.
inline void RunText(SQLStatement& statement, const std::string& text) {
  statement.Reset();
  statement.SetSqlText(text);
  statement.Execute();
}

inline std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A caller's name must be an identifier before it goes into a statement.
std::string CheckedName(const std::string& name);

inline bool VerifiedSqlServer(const SQLStatement& statement) {
  return statement.Connection() != nullptr && statement.Connection()->VendorVerified() == 1;
}

}  // namespace SQLSchema
