#pragma once
// What every converter uses of the facades besides its own walks and writers:
// the batched rows and their ids, element codes, old dates.
#include "BatchRows.h"
#include "ElementCodes.h"
#include "OldDates.h"
