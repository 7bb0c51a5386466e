#pragma once
// The scheduler's numbered parameters: system parameters in M_SYSPARAM and
// interface parameters in M_INTERPARAM (columns paramNumber and ParamValue).
// Readers use the current connection; writers the given one (null: current)
// and commit nothing. The rows exist before a run: writing a number that has
// no row is reported in the log and returns false.
#include <cstdint>
#include <string>

class SQLConnection;
class SQLUpdate;

// A missing row raises KvException (logged): "Can not read parameter number
// %d from parameter table. Contact Technical Support as soon as possible!"
std::string ReadSysParamText(int32_t number);
std::string ReadInterParamText(int32_t number);
void ReadSysParamText(int32_t number, std::string& value);
void ReadInterParamText(int32_t number, std::string& value);
// The leading digits with an optional sign; 0 when there are none.
int32_t GetSysParamInt(int32_t number);
int32_t GetInterParamInt(int32_t number);
void GetSysParamInt(int32_t number, int32_t& value);
void GetInterParamInt(int32_t number, int32_t& value);
// The leading number; 0 when there is none.
double GetSysParamDouble(int32_t number);
double GetInterParamDouble(int32_t number);
// True unless the text begins with the digit zero.
bool GetSysParamBool(int32_t number);

bool SetSysParamInt(int32_t number, int32_t value, SQLConnection* connection = nullptr);
bool SetInterParamInt(int32_t number, int32_t value, SQLConnection* connection = nullptr);
bool SetSysParamValue(int32_t number, int32_t value, SQLConnection* connection = nullptr);
bool SetInterParamValue(int32_t number, int32_t value, SQLConnection* connection = nullptr);
bool SetSysParamDouble(int32_t number, double value, SQLConnection* connection = nullptr);
bool SetInterParamDouble(int32_t number, double value, SQLConnection* connection = nullptr);
bool SetSysParamLong(int32_t number, int32_t value, SQLConnection* connection = nullptr);
bool SetInterParamLong(int32_t number, int32_t value, SQLConnection* connection = nullptr);
// At most 250 characters are written.
bool SetSysParamString(int32_t number, const std::string& value, SQLConnection* connection = nullptr);
bool SetInterParamString(int32_t number, const std::string& value, SQLConnection* connection = nullptr);

// Adds the table and "paramNumber = n" to an update that sets ParamValue and
// executes it; false (and a line in the log) when the number has no row.
bool UpdateSysParam(int32_t number, SQLUpdate& update);
bool UpdateInterParam(int32_t number, SQLUpdate& update);

// The caches, one per table, off at start; a write always drops its entry.
void EnableParamCache();
void ClearParamCaches();
// Table kind 1: system, 2: interface parameters. Only while the caches are on.
void SetCachedParam(int32_t number, int32_t tableKind, const std::string& value);
const char* SysParamTableName();
const char* InterParamTableName();
