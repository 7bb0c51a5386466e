#pragma once
// The built-in index list: per table of the target schema, the indexes that a
// bulk load drops before and creates again after (SQLSchema.h).
#include <cstddef>
#include <span>
#include <string>

struct SQLIndexRow {
  const char* name;
  const char* columns;  // "(A, B)": written into the DDL as it stands
  int unique;           // 1: a unique index (the flag decides, not the name)
};

struct SQLIndexTable {
  const char* name;  // upper case
  int count;
  const SQLIndexRow* first;  // the table's rows are consecutive
};

// The table entries, in ascending order of table name, made at build time
// from the target schema's description (schema/target/schema.txt).
std::span<const SQLIndexTable> SQLIndexTables();
// The first entry whose name equals the upper-cased name; null when none.
// The walk stops after the last entry or at an entry without a name.
const SQLIndexTable* SQLFindIndexTable(const std::string& name);
