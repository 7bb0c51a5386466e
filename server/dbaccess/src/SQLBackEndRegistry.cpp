#include "SQLBackEnd.h"

#include <map>

namespace {
std::map<SQLDbms, SQLBackEndFactory>& Factories() {
  static std::map<SQLDbms, SQLBackEndFactory> factories;
  return factories;
}
}  // namespace

void SQLRegisterBackEnd(SQLDbms dbms, SQLBackEndFactory factory) { Factories()[dbms] = std::move(factory); }

std::unique_ptr<SQLBackEndConnection> SQLCreateBackEnd(SQLDbms dbms) {
  auto it = Factories().find(dbms);
  if (it == Factories().end() || !it->second) return nullptr;
  return it->second();
}
