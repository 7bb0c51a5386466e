#pragma once
// What every converter uses of the frame besides its step: the one raise,
// the frame's values (epsilon, default unit) and the progress lines.
#include "ConversionError.h"
#include "FrameValues.h"
#include "Progress.h"
