#include "TargetReads.h"

#include "SQLConnection.h"
#include "SQLParamTables.h"
#include "SQLSelect.h"

std::vector<SQLId> SelectTargetIds(const std::vector<const char*>& tables, const std::string& idColumn,
                                   const std::string& where) {
  SQLSelect select;
  for (const char* table : tables) select.AddTable(table);
  SQLId id;
  select.BindId(idColumn, &id);
  select.Where().Append(where);
  select.Execute();
  std::vector<SQLId> ids;
  while (select.Fetch()) ids.push_back(id);
  return ids;
}

SQLTime TargetServerTime() { return SQLServerTime(nullptr); }

int32_t TargetSysParamInt(int32_t number) { return GetSysParamInt(number); }
