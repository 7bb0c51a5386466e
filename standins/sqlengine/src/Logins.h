// The logins of a data directory: the file "logins", one line per login,
// "user salt hash" with hash the iterated SHA-256 of salt and password.
#pragma once
#include <string>

namespace sqlengine {
bool CheckLogin(const std::string& dataDirectory, const std::string& user, const std::string& password);
}  // namespace sqlengine
