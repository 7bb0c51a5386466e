// The snap of the converters' quantities to the conversion epsilon.
#include "FrameValues.h"

#include <cmath>

#include "OldRecord.h"

namespace duvodu {

double SnapToZero(double& value) {
  if (value != 0 && std::fabs(value) < kConversionEpsilon) value = 0;
  return value;
}

double SnappedF64(const OldRecord& record, size_t offset) {
  double v = record.F64(offset);
  return SnapToZero(v);
}

}  // namespace duvodu
