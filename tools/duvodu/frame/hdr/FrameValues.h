#pragma once
// Values the converters share across steps: the conversion epsilon, the
// default unit's id, the owner id with the default unit as fallback.
#include <cstddef>
#include <cstdint>

#include "SQLValue.h"

class OldRecord;

// The owner of the current record in the set, its id looked up with kind -1
// (a miss is fatal); the current record is restored. No owner and the flag
// set: the default unit's id.
SQLId OwnerIdOrDefaultUom(int32_t set, bool useDefault);
// Magnitudes below the conversion epsilon become 0.
double SnapToZero(double& value);
// The record's 8-byte double at the offset, snapped to zero.
double SnappedF64(const OldRecord& record, size_t offset);
double ConversionEpsilon();
void SetConversionEpsilon(double epsilon);

// Ids the converters keep across steps; null at program start. The default
// unit's id is set by the unit step and by the reload of the unit table.
SQLId& DefaultUomId();
