// The frame's process-wide values and small routines.
#include <cmath>

#include "ConverterFrame.h"
#include "ConverterWalks.h"
#include "IdHashTable.h"
#include "OldRecord.h"
#include "tdd_records.h"

namespace {
double g_epsilon = 1e-10;
}

double ConversionEpsilon() { return g_epsilon; }
void SetConversionEpsilon(double epsilon) { g_epsilon = epsilon; }

// Changes the caller's variable as well as returning it. The comparison is strict: with an epsilon
// of 1e-10, 5e-11 becomes 0 and 1e-10 stays.
double SnapToZero(double& value) {
  if (value != 0 && std::fabs(value) < g_epsilon) value = 0;
  return value;
}

double SnappedF64(const OldRecord& record, size_t offset) {
  double v = record.F64(offset);
  return SnapToZero(v);
}

// Hands out a reference to one shared id, so an assignment through it changes the default for
// later callers.
SQLId& DefaultUomId() {
  static SQLId id;
  return id;
}

SQLId OwnerIdOrDefaultUom(int32_t set, bool useDefault) {
  SQLId id;
  {
    CurrencyGuard guard;
    if (tdd_find_owner(set)) id = LookupNewId(tdd_current_dba(), IdKind::kPrimary);
  }
  if (id.value == -1 && useDefault) return DefaultUomId();
  return id;
}
