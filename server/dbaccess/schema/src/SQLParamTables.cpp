#include "SQLParamTables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "KVCOREException.h"
#include "KVCORELogSink.h"
#include "SQLConnection.h"
#include "SQLModify.h"
#include "SQLSelect.h"

namespace {

enum class ParamTable { System = 1, Interface = 2 };

struct ParamCaches {
  bool on = false;
  std::map<int32_t, std::string> system, interface;
  std::map<int32_t, std::string>& Of(ParamTable t) { return t == ParamTable::System ? system : interface; }
};

ParamCaches& Caches() {
  static ParamCaches caches;
  return caches;
}

const char* TableName(ParamTable t) { return t == ParamTable::System ? "M_SYSPARAM" : "M_INTERPARAM"; }

std::string ReadParam(ParamTable table, int32_t number) {
  ParamCaches& caches = Caches();
  if (caches.on) {
    auto it = caches.Of(table).find(number);
    if (it != caches.Of(table).end()) return it->second;
  }
  char value[512] = {};
  SQLSelect select(SQLConnection::Current());
  select.BindString("ParamValue", value, sizeof value);
  select.AddTable(TableName(table));
  select.Where().Append("paramNumber = " + std::to_string(number));
  select.Execute();
  if (!select.Fetch()) {
    char text[160];
    std::snprintf(
        text, sizeof text,
        "Can not read parameter number %d from parameter table. Contact Technical Support as soon as possible!",
        number);
    throw KvException(text, true);
  }
  if (caches.on) caches.Of(table)[number] = value;
  return value;
}

bool Update(ParamTable table, int32_t number, SQLUpdate& update) {
  Caches().Of(table).erase(number);
  update.AddTable(TableName(table));
  update.Where().Append("paramNumber = " + std::to_string(number));
  update.Execute();
  if (update.AffectedRows() > 0) return true;
  // The schema's rows exist before a run; a missing one loses the value.
  KvLogLine("Parameter number " + std::to_string(number) + " has no row in " + TableName(table) +
            "; its value was not written.");
  return false;
}

template <class Set>
bool Write(ParamTable table, int32_t number, SQLConnection* connection, Set&& set) {
  SQLUpdate update(connection ? connection : SQLConnection::Current());
  set(update);
  return Update(table, number, update);
}

int32_t LeadingInt(const std::string& text) {
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool WriteString(ParamTable table, int32_t number, const std::string& value, SQLConnection* connection) {
  char buffer[251] = {};
  std::strncpy(buffer, value.c_str(), 250);
  return Write(table, number, connection, [&](SQLUpdate& u) { u.SetString("ParamValue", buffer, 250); });
}

}  // namespace

std::string ReadSysParamText(int32_t number) { return ReadParam(ParamTable::System, number); }
std::string ReadInterParamText(int32_t number) { return ReadParam(ParamTable::Interface, number); }
void ReadSysParamText(int32_t number, std::string& value) { value = ReadSysParamText(number); }
void ReadInterParamText(int32_t number, std::string& value) { value = ReadInterParamText(number); }
int32_t GetSysParamInt(int32_t number) { return LeadingInt(ReadSysParamText(number)); }
int32_t GetInterParamInt(int32_t number) { return LeadingInt(ReadInterParamText(number)); }
void GetSysParamInt(int32_t number, int32_t& value) { value = GetSysParamInt(number); }
void GetInterParamInt(int32_t number, int32_t& value) { value = GetInterParamInt(number); }
double GetSysParamDouble(int32_t number) { return std::strtod(ReadSysParamText(number).c_str(), nullptr); }
double GetInterParamDouble(int32_t number) { return std::strtod(ReadInterParamText(number).c_str(), nullptr); }
bool GetSysParamBool(int32_t number) { return ReadSysParamText(number).c_str()[0] != '0'; }

bool SetSysParamInt(int32_t number, int32_t value, SQLConnection* connection) {
  return Write(ParamTable::System, number, connection, [&](SQLUpdate& u) { u.SetIntText("ParamValue", value); });
}
bool SetInterParamInt(int32_t number, int32_t value, SQLConnection* connection) {
  return Write(ParamTable::Interface, number, connection, [&](SQLUpdate& u) { u.SetIntText("ParamValue", value); });
}
bool SetSysParamValue(int32_t number, int32_t value, SQLConnection* connection) {
  return SetSysParamInt(number, value, connection);
}
bool SetInterParamValue(int32_t number, int32_t value, SQLConnection* connection) {
  return SetInterParamInt(number, value, connection);
}
bool SetSysParamDouble(int32_t number, double value, SQLConnection* connection) {
  return Write(ParamTable::System, number, connection, [&](SQLUpdate& u) { u.SetDoubleText("ParamValue", value); });
}
bool SetInterParamDouble(int32_t number, double value, SQLConnection* connection) {
  return Write(ParamTable::Interface, number, connection, [&](SQLUpdate& u) { u.SetDoubleText("ParamValue", value); });
}
bool SetSysParamLong(int32_t number, int32_t value, SQLConnection* connection) {
  return Write(ParamTable::System, number, connection, [&](SQLUpdate& u) { u.SetLongText("ParamValue", value); });
}
bool SetInterParamLong(int32_t number, int32_t value, SQLConnection* connection) {
  return Write(ParamTable::Interface, number, connection, [&](SQLUpdate& u) { u.SetLongText("ParamValue", value); });
}
bool SetSysParamString(int32_t number, const std::string& value, SQLConnection* connection) {
  return WriteString(ParamTable::System, number, value, connection);
}
bool SetInterParamString(int32_t number, const std::string& value, SQLConnection* connection) {
  return WriteString(ParamTable::Interface, number, value, connection);
}

bool UpdateSysParam(int32_t number, SQLUpdate& update) { return Update(ParamTable::System, number, update); }
bool UpdateInterParam(int32_t number, SQLUpdate& update) { return Update(ParamTable::Interface, number, update); }

void EnableParamCache() { Caches().on = true; }
void ClearParamCaches() {
  Caches().on = false;
  Caches().system.clear();
  Caches().interface.clear();
}
void SetCachedParam(int32_t number, int32_t tableKind, const std::string& value) {
  if (!Caches().on || (tableKind != 1 && tableKind != 2)) return;
  Caches().Of(static_cast<ParamTable>(tableKind))[number] = value;
}
const char* SysParamTableName() { return "M_SYSPARAM"; }
const char* InterParamTableName() { return "M_INTERPARAM"; }
