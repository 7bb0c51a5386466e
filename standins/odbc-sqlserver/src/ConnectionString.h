// Connection strings: "KEY=value;..." with values optionally in braces,
// where "}}" stands for one "}".
#pragma once
#include <string>

namespace odbcstandin {

struct ConnectionAttributes {
  std::string dsn, user, password, database, application;
};

// False with a reason when the string is malformed.
bool ParseConnectionString(const std::string& text, ConnectionAttributes& out, std::string& error);
// The string handed back to the caller: without the password.
std::string CompletedConnectionString(const ConnectionAttributes& a, const std::string& database);

}  // namespace odbcstandin
