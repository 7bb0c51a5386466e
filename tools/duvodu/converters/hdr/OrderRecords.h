#pragma once
// Record types, byte offsets and sets of the old trading partners, orders,
// line items, MO steps and their links, as the record layer returns them.
#include <cstdint>

#include "OldSchemaNumbers.h"

namespace oldrec {

constexpr int32_t kDbsys = 10001;
constexpr int32_t kDbclt = 10004;
constexpr int32_t kDbtrn = 10029;
constexpr int32_t kDblst = 10032;
constexpr int32_t kDbbpc = 10035;
constexpr int32_t kDbcli = 10043;
constexpr int32_t kDbcmd = 10045;
constexpr int32_t kDbitm = 10046;
constexpr int32_t kDbbts = 10047;
constexpr int32_t kDbbps = 10048;

constexpr int32_t kDbsysKey = 1000;
constexpr int32_t kSetSysReferencePartner = 20002;  // DBSYS -> DBCLT

// DBCLT
constexpr size_t kCltCode = 0, kCltCodeSize = 51;

// DBCLI
constexpr size_t kCliCode = 8, kCliCodeSize = 51;
constexpr size_t kCliName = 59, kCliNameSize = 31;
constexpr size_t kCliContact = 90, kCliContactSize = 31;
constexpr size_t kCliTitle = 121, kCliTitleSize = 35;
constexpr size_t kCliType = 156;
constexpr int32_t kCliNote = 43009, kCliAddress = 43010;

// DBCMD
constexpr size_t kCmdCode = 8, kCmdCodeSize = 56;
constexpr size_t kCmdType = 64;
constexpr size_t kCmdStatusDate = 72, kCmdRequestedDate = 76, kCmdConfirmedDate = 84;
constexpr size_t kCmdStatus = 96;
constexpr int32_t kCmdNote = 45014;
constexpr int32_t kSetPartnerOrders = 20057;   // DBCLI -> DBCMD
constexpr int32_t kSetOrderLineItems = 20059;  // DBCMD -> DBITM

// DBITM
constexpr size_t kItmDescription = 8, kItmDescriptionSize = 32;
constexpr size_t kItmOrderedQty = 40, kItmToProcessQty = 48, kItmProcessedQty = 56, kItmReceivedQty = 72;
constexpr size_t kItmPrice = 96;
constexpr size_t kItmLineNumber = 108, kItmLineKind = 120, kItmPriority = 128;
constexpr size_t kItmStatusDate = 132, kItmRequestedDate = 136, kItmPlannedStartDate = 140;
constexpr size_t kItmConfirmedDate = 144, kItmSchStartDate = 148, kItmSchEndDate = 152;
constexpr size_t kItmLineStatus = 156;
constexpr size_t kItmOrderAddress = 168;
constexpr int32_t kItmNote = 46026;
constexpr int32_t kSetItemLineItems = 20060;         // DBPCE -> DBITM
constexpr int32_t kSetUomLineItems = 20026;          // DBUNT -> DBITM
constexpr int32_t kSetProcessLineItems = 20061;      // DBPCD -> DBITM
constexpr int32_t kSetParentLineItem = 20062;        // DBITM -> DBITM (sub-assemblies)
constexpr int32_t kSetLineItemSteps = 20063;         // DBITM -> DBBTS
constexpr int32_t kSetLineItemTransactions = 20029;  // DBITM -> DBTRN

// DBTRN
constexpr size_t kTrnQty = 8, kTrnDate = 48, kTrnType = 56;
constexpr int32_t kSetStepTransactions = 20030;  // DBBTS -> DBTRN

// DBBTS
constexpr size_t kBtsDescription = 8, kBtsDescriptionSize = 32;
constexpr size_t kBtsMultiplier = 40, kBtsTotalQty = 48, kBtsToProcessQty = 56, kBtsProcessedQty = 64;
constexpr size_t kBtsRejectedQty = 72, kBtsForecastReject = 80;
constexpr size_t kBtsStepNumber = 88, kBtsFlags = 92;
constexpr size_t kBtsFirstLotEndDate = 100, kBtsPrevSchStartDate = 108, kBtsPrevSchEndDate = 112;
constexpr size_t kBtsLeveledStartDate = 116, kBtsLeveledEndDate = 120, kBtsStatusDate = 124;
constexpr size_t kBtsPlannedStartDate = 132, kBtsPlannedEndDate = 136;
constexpr size_t kBtsSchStartDate = 140, kBtsSchEndDate = 144, kBtsStatus = 148;
constexpr int32_t kBtsGroupMember = 1 << 18, kBtsGroupHead = 1 << 19, kBtsSpecificOperation = 1 << 20;
constexpr int32_t kBtsNote = 47026;
constexpr int32_t kSetBlockSteps = 20064;        // DBBOM -> DBBTS
constexpr int32_t kSetSecondBlockSteps = 20065;  // DBBOM -> DBBTS (optional)
constexpr int32_t kSetSuccessorLinks = 20067;    // DBBTS -> DBBPS
constexpr int32_t kSetPredecessorLinks = 20068;  // DBBTS -> DBBPS

// Routing of a process: its lists, their blocks, the blocks' components.
constexpr int32_t kSetProcessLists = 20046;     // DBPCD -> DBLST
constexpr int32_t kSetListBlocks = 20045;       // DBLST -> DBBOM
constexpr int32_t kSetListBlock = 20038;        // DBLST -> DBBOM standing for it
constexpr int32_t kSetBlockComponents = 20042;  // DBBOM -> DBBPC
constexpr int32_t kSetItemComponents = 20039;   // DBPCE -> DBBPC
constexpr size_t kBpcType = 24;
constexpr size_t kLstType = 0;

}  // namespace oldrec
