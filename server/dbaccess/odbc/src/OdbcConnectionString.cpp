#include <cstring>

#include "SQLOdbcBackEnd.h"

namespace {

std::string Braced(const char* name, const std::string& value) {
  if (std::memchr(value.data(), '\0', value.size()) != nullptr)
    throw SQLBackEndError(0, std::string("The ") + name + " value holds a NUL character");
  std::string out = "{";
  for (char c : value) out += c == '}' ? std::string("}}") : std::string(1, c);
  return out + "}";
}

}  // namespace

std::string SQLOdbcConnectionString(const SQLLogonArgs& a) {
  return "DSN=" + Braced("DSN", a.dataSource) + ";UID=" + Braced("UID", a.user) + ";PWD=" + Braced("PWD", a.password) +
         ";DATABASE=" + Braced("DATABASE", a.database) + ";APP=" + Braced("APP", a.applicationName);
}
