#pragma once
// Units of measure: step 6 writes the old unit classes, systems and units to
// M_UOMCLASS, M_UOMSYSTEM and M_UOM and keeps the unit table, the in-memory
// source of every conversion factor until step 28. The table is saved as
// "uomtable.bin" at save point 6 and reloaded on resume.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Status.h"
#include "SQLValue.h"

namespace duvodu {

struct UomTables;

// One unit: its class and the two multipliers whose product is its factor.
// Also the record of "uomtable.bin".
struct UomTableEntry {
  SQLId classId;
  SQLId uomId;
  double systemMultiplier = 1.0;
  double uomMultiplier = 1.0;
};

void AddUomTableEntry(UomTables& units, SQLId classId, SQLId uomId, double systemMultiplier, double uomMultiplier);
// By the unit id's value, so that lookups bisect.
void SortUomTable(UomTables& units);
void ClearUomTable(UomTables& units);
const std::vector<UomTableEntry>& UomTable(UomTables& units);

// The entry of a unit; a unit not in the table raises KvException naming it
// (a neighbour's factor would be silently wrong).
// The owner of the current record in the set, its id looked up with kind -1
// (a miss is fatal); the current record is restored. No owner and the flag
// set: the default unit's id.
SQLId OwnerIdOrDefaultUom(const UomTables& units, int32_t set, bool useDefault);
const UomTableEntry& FindUomTableEntry(UomTables& units, SQLId uomId);
SQLId UomClassId(UomTables& units, SQLId uomId);
// F(a) / F(b) with F(u) = system multiplier x unit multiplier. A zero F(b)
// raises KvException naming unit b instead of dividing.
double UomConversionFactor(UomTables& units, SQLId a, SQLId b);

// "uomtable.bin": the default unit id, then the entries (resume/FILES.md).
std::vector<unsigned char> EncodeUomTableFile(SQLId defaultUomId, const std::vector<UomTableEntry>& table);
// Checks the length (8 + 32k) and the order: Ok, or Corruption with the
// reason (the table left empty). Over raw bytes so that a fuzz target can
// drive it.
Status DecodeUomTableFile(const unsigned char* data, size_t size, SQLId& defaultUomId,
                          std::vector<UomTableEntry>& table);

// "uomtable.bin" of the current table: Ok or the error of the write; read
// back: Ok, the error of the read, or Corruption when it is refused.
Status WriteUomTableFile(UomTables& units);
Status ReadUomTableFile(UomTables& units);
// Used by the run's reload after step 6: "...loading UOM table." and the
// error on failure; Aborted when the table was not restored.
Status ReloadUomTable(UomTables& units);

}  // namespace duvodu
