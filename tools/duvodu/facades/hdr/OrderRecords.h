#pragma once
// The bits of an MO step's flags (DBBTS flgbts) that the conversion reads.
#include <cstdint>

#include "OldSchema.h"

namespace duvodu {

namespace oldrec {

constexpr int32_t kBtsGroupMember = 1 << 18, kBtsGroupHead = 1 << 19, kBtsSpecificOperation = 1 << 20;

}  // namespace oldrec

}  // namespace duvodu
