#pragma once
// Numbers of the old database that several converters and their tests
// read: record types, sets, kinds, and byte offsets of fields.
#include <cstddef>
#include <cstdint>

namespace oldrec {

// Record types.
constexpr int32_t kDbbom = 10034;
constexpr int32_t kDbcla = 10011;
constexpr int32_t kDbcmp = 10041;
constexpr int32_t kDbebt = 10049;
constexpr int32_t kDbgrs = 10040;
constexpr int32_t kDbopn = 10038;
constexpr int32_t kDbpcd = 10031;
constexpr int32_t kDbpce = 10027;
constexpr int32_t kDbrsc = 10019;
constexpr int32_t kDbspc = 10044;

// Sets.
constexpr int32_t kBlockOfOperation = 20037;
constexpr int32_t kItemOfComponent = 20039;
constexpr int32_t kSetStepOfBlock = 20064;
constexpr int32_t kSetTtcOfConsumer = 20033;
constexpr int32_t kSetTtcOfProducer = 20032;
constexpr int32_t kTeamEntriesSet = 20053;  // DBGRS owns its DBCMP entries

// Kinds of the id-map entries beside a record's primary row.
constexpr int32_t kKindCoLineItem = 9;
constexpr int32_t kKindCustomer = 4;
constexpr int32_t kKindMo = 12;
constexpr int32_t kKindPoLineItem = 10;
constexpr int32_t kKindPurchaseRcm = 11;
constexpr int32_t kKindReferenceSupplier = 6;
constexpr int32_t kKindSupplier = 5;

// Byte offsets and values of fields. Every coded record starts with its
// creation and modification dates.
constexpr size_t kCreated = 0;
constexpr size_t kModified = 4;
constexpr size_t kCode = 8;
constexpr size_t kCodeSize = 51;
constexpr size_t kCodeChars = 50;  // of kCodeSize, without the terminating zero
constexpr size_t kDescription = 59;
constexpr size_t kDescriptionSize = 31;
constexpr size_t kEntryResourceKind = 12;
constexpr int32_t kFirm = 1;
constexpr size_t kTtcFirm = 8;
constexpr size_t kTtcQty = 0;

}  // namespace oldrec
