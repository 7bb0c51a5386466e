#include "TargetReads.h"

#include "SQLBatch.h"
#include "SQLConnection.h"
#include "SQLParamTables.h"
#include "SQLSelect.h"

namespace duvodu {

std::vector<SQLId> SelectTargetIds(const std::vector<const char*>& tables, const std::string& idColumn,
                                   const std::string& where) {
  // In arrays: over a network each fetch is a round trip.
  SQLArraySelect select;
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

}  // namespace duvodu
