#pragma once
// The old database's vocabulary as the conversion reads it: record types,
// sets, enumerated values and each record type's fields (OldSchemaNames.h,
// made by the build from schema/old/schema.py, the schema's one description),
// and the kinds of the id map.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "OldSchemaNames.h"

namespace duvodu {

// Kinds of the id map: which row made from an old record an entry's id is.
enum class IdKind : int32_t {
  kPrimary = -1,                 // every converted record: its primary row
  kWorkTeamHistory = 1,          // DBEBT: M_HSTWORKTEAM
  kWorkTeamAssignment = 2,       // DBEBT of record kind 1: marker 1
  kWorkTeamOther = 3,            // DBEBT of record kind 3: marker 1
  kCustomer = 4,                 // DBCLI: M_CUSTOMER
  kSupplier = 5,                 // DBCLI: M_SUPPLIER
  kReferenceSupplier = 6,        // DBCLI: M_SUPPLIER of the partner of the reference code
  kStepMo = 7,                   // DBBTS: its work order (M_MO)
  kStepGroupHead = 8,            // DBBTS: M_INDVISMOSTEP of a group head
  kCoLineItem = 9,               // DBITM: M_COLINEITEM
  kPoLineItem = 10,              // DBITM: M_POLINEITEM
  kPurchaseRcm = 11,             // DBITM: M_PURCHASERCM
  kLineItemMo = 12,              // DBITM: M_MO
  kOperationBlock = 13,          // DBBOM: M_OPERATIONBLOCK
  kBlockOperation = 14,          // DBBOM: M_OPERATION
  kTransactionItem = 15,         // DBTRN: the transaction's item
  kSetupClass = 16,              // DBAJS: its M_SETUPCLASS
  kResource = 17,                // DBRSC: M_RESOURCE
  kRscModel = 18,                // DBRSC: M_RSCMODEL
  kHistoryMoStep = 19,           // DBEBT: its M_MOSTEP
  kSupplierCrossReference = 20,  // DBSPC: supplier cross-reference
  kCustomerCrossReference = 21,  // DBSPC: customer cross-reference
};

// Every kind, once. The switch names each: a kind left out of it is a warning
// the build treats as an error, and two kinds of one value do not compile
// (their entries would answer each other's lookups).
constexpr bool IsIdKind(IdKind kind) {
  switch (kind) {
    case IdKind::kPrimary:
    case IdKind::kWorkTeamHistory:
    case IdKind::kWorkTeamAssignment:
    case IdKind::kWorkTeamOther:
    case IdKind::kCustomer:
    case IdKind::kSupplier:
    case IdKind::kReferenceSupplier:
    case IdKind::kStepMo:
    case IdKind::kStepGroupHead:
    case IdKind::kCoLineItem:
    case IdKind::kPoLineItem:
    case IdKind::kPurchaseRcm:
    case IdKind::kLineItemMo:
    case IdKind::kOperationBlock:
    case IdKind::kBlockOperation:
    case IdKind::kTransactionItem:
    case IdKind::kSetupClass:
    case IdKind::kResource:
    case IdKind::kRscModel:
    case IdKind::kHistoryMoStep:
    case IdKind::kSupplierCrossReference:
    case IdKind::kCustomerCrossReference:
      return true;
  }
  return false;
}

constexpr IdKind kIdKinds[] = {
    IdKind::kPrimary,
    IdKind::kWorkTeamHistory,
    IdKind::kWorkTeamAssignment,
    IdKind::kWorkTeamOther,
    IdKind::kCustomer,
    IdKind::kSupplier,
    IdKind::kReferenceSupplier,
    IdKind::kStepMo,
    IdKind::kStepGroupHead,
    IdKind::kCoLineItem,
    IdKind::kPoLineItem,
    IdKind::kPurchaseRcm,
    IdKind::kLineItemMo,
    IdKind::kOperationBlock,
    IdKind::kBlockOperation,
    IdKind::kTransactionItem,
    IdKind::kSetupClass,
    IdKind::kResource,
    IdKind::kRscModel,
    IdKind::kHistoryMoStep,
    IdKind::kSupplierCrossReference,
    IdKind::kCustomerCrossReference,
};

constexpr bool IdKindsListedOnce() {
  for (size_t i = 0; i < std::size(kIdKinds); ++i) {
    if (!IsIdKind(kIdKinds[i])) return false;
    for (size_t j = i + 1; j < std::size(kIdKinds); ++j)
      if (kIdKinds[i] == kIdKinds[j]) return false;
  }
  return true;
}
static_assert(IdKindsListedOnce(), "kIdKinds lists a kind twice");

constexpr size_t KindValuesNamedInTheSwitch() {
  size_t n = 0;
  for (int32_t value = -1; value < 1024; ++value) n += IsIdKind(static_cast<IdKind>(value)) ? 1 : 0;
  return n;
}
static_assert(KindValuesNamedInTheSwitch() == std::size(kIdKinds), "kIdKinds leaves a kind out");

}  // namespace duvodu
