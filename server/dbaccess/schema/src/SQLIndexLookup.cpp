#include <cctype>

#include "SQLIndexList.h"

const SQLIndexTable* SQLFindIndexTable(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto tables = SQLIndexTables();
  for (size_t i = 0; i < tables.size(); ++i) {
    if (tables[i].name == nullptr || tables[i].name[0] == '\0') break;
    if (upper == tables[i].name) return &tables[i];
  }
  return nullptr;
}
