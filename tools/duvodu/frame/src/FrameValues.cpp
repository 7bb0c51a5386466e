// The frame's process-wide values and small routines.
#include "FrameValues.h"

#include <cmath>

#include "ConversionRun.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "IdHashTable.h"
#include "OldRecord.h"
#include "tdd_records.h"

double ConversionEpsilon() { return ConversionRun::Current().Epsilon(); }
void SetConversionEpsilon(double epsilon) { ConversionRun::Current().SetEpsilon(epsilon); }

double SnapToZero(double& value) {
  if (value != 0 && std::fabs(value) < ConversionEpsilon()) value = 0;
  return value;
}

double SnappedF64(const OldRecord& record, size_t offset) {
  double v = record.F64(offset);
  return SnapToZero(v);
}

SQLId& DefaultUomId() { return ConversionRun::Current().UnitTables().defaultUomId; }

SQLId OwnerIdOrDefaultUom(int32_t set, bool useDefault) {
  SQLId id;
  if (const db_address owner = OwnerAddr(set)) id = LookupNewId(owner, IdKind::kPrimary);
  if (id.value == -1 && useDefault) return DefaultUomId();
  return id;
}
