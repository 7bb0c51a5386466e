#pragma once
// The frame every converter shares, one header for each of its parts.
#include "BatchRows.h"
#include "ConversionError.h"
#include "ElementCodes.h"
#include "FrameValues.h"
#include "OldDates.h"
#include "Progress.h"
