#pragma once
// Byte offsets and values of the old trading partners, orders, line items,
// MO steps and their links, as the record layer returns them.
#include <cstdint>

#include "OldSchema.h"

namespace oldrec {

// DBCLT
constexpr size_t kCltCode = 0, kCltCodeSize = 51;

// DBCLI
constexpr size_t kCliCode = 8, kCliCodeSize = 51;
constexpr size_t kCliName = 59, kCliNameSize = 31;
constexpr size_t kCliContact = 90, kCliContactSize = 31;
constexpr size_t kCliTitle = 121, kCliTitleSize = 35;
constexpr size_t kCliType = 156;

// DBCMD
constexpr size_t kCmdCode = 8, kCmdCodeSize = 56;
constexpr size_t kCmdType = 64;
constexpr size_t kCmdStatusDate = 72, kCmdRequestedDate = 76, kCmdConfirmedDate = 84;
constexpr size_t kCmdStatus = 96;

// DBITM
constexpr size_t kItmDescription = 8, kItmDescriptionSize = 32;
constexpr size_t kItmOrderedQty = 40, kItmToProcessQty = 48, kItmProcessedQty = 56, kItmReceivedQty = 72;
constexpr size_t kItmPrice = 96;
constexpr size_t kItmLineNumber = 108, kItmLineKind = 120, kItmPriority = 128;
constexpr size_t kItmStatusDate = 132, kItmRequestedDate = 136, kItmPlannedStartDate = 140;
constexpr size_t kItmConfirmedDate = 144, kItmSchStartDate = 148, kItmSchEndDate = 152;
constexpr size_t kItmLineStatus = 156;
constexpr size_t kItmOrderAddress = 168;

// DBTRN
constexpr size_t kTrnQty = 8, kTrnNumber = 40, kTrnDate = 48, kTrnType = 56, kTrnFlag = 68;
constexpr size_t kTrnLineItemAddress = 72, kTrnStepAddress = 76;

// DBBTS
constexpr size_t kBtsDescription = 8, kBtsDescriptionSize = 32;
constexpr size_t kBtsMultiplier = 40, kBtsTotalQty = 48, kBtsToProcessQty = 56, kBtsProcessedQty = 64;
constexpr size_t kBtsRejectedQty = 72, kBtsForecastReject = 80;
constexpr size_t kBtsStepNumber = 88, kBtsFlags = 92;
constexpr size_t kBtsFirstLotEndDate = 100, kBtsPrevSchStartDate = 108, kBtsPrevSchEndDate = 112;
constexpr size_t kBtsLeveledStartDate = 116, kBtsLeveledEndDate = 120, kBtsStatusDate = 124;
constexpr size_t kBtsPlannedStartDate = 132, kBtsPlannedEndDate = 136;
constexpr size_t kBtsSchStartDate = 140, kBtsSchEndDate = 144, kBtsStatus = 148;
constexpr size_t kBtsLineItemAddress = 168;
constexpr int32_t kBtsGroupMember = 1 << 18, kBtsGroupHead = 1 << 19, kBtsSpecificOperation = 1 << 20;

// DBBPC, DBLST
constexpr size_t kBpcType = 24;
constexpr size_t kLstType = 0;

}  // namespace oldrec
