#pragma once
// The conversion epsilon and the snap of the converters' quantities to it.
#include <cstddef>
#include <cstdint>

#include "SQLValue.h"

namespace duvodu {

class OldRecord;

// Quantities of a smaller magnitude are 0.
constexpr double kConversionEpsilon = 1e-10;

// Magnitudes below the conversion epsilon become 0.
double SnapToZero(double& value);
// The record's 8-byte double at the offset, snapped to zero.
double SnappedF64(const OldRecord& record, size_t offset);

}  // namespace duvodu
