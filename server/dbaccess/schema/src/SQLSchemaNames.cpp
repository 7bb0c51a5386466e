// Names in DDL: quoted when they come from the catalog, checked when a caller
// passes them.
#include "SQLException.h"
#include "SQLSchema.h"
#include "SQLSchemaInternal.h"
#include "SQLText.h"

namespace SQLSchema {

std::string QuoteSqlServerName(const std::string& schema, const std::string& name) {
  auto bracket = [](const std::string& part) {
    std::string out = "[";
    for (char c : part) {
      out += c;
      if (c == ']') out += ']';
    }
    return out + "]";
  };
  return schema.empty() ? bracket(name) : bracket(schema) + "." + bracket(name);
}

std::string QuoteOracleName(const std::string& name) {
  if (name.empty() || name.find('"') != std::string::npos)
    throw SQLException("Name not usable in a statement: " + name, 0);
  return "\"" + name + "\"";
}

}  // namespace SQLSchema

namespace SQLSchema {

std::string CheckedName(const std::string& name) {
  if (!SQLIsIdentifier(name)) throw SQLException("Name not usable in a statement: " + name, 0);
  return name;
}

}  // namespace SQLSchema
