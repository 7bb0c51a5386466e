// The alternate-routing exclusion list: line items whose process has an
// alternative list, with their MO steps and transactions, as sorted arrays.
#include "AltRouting.h"

#include <algorithm>
#include <vector>

#include "ConversionError.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "OrderRecords.h"

namespace duvodu {

using namespace oldrec;

namespace {

constexpr int32_t kListAlternatives = 2;

constexpr const char* kResumeRefused =
    "Resume not supported when revising LineItems linked to process with alternate routing.";

bool ProcessHasAlternatives(db_address process) {
  bool found = false;
  ForEachMember(process, kSetProcessLists, [&](OldRecord& list) {
    if (!found && list.I32(dblst::kTyplst) == kListAlternatives) found = HasMembers(kSetListBlock);
  });
  return found;
}

// The current record is the line item.
bool Qualifies(const OldRecord& item) {
  const int32_t status = item.I32(dbitm::kStaitm);
  if (status == 2 || status == 4 || status == 10 || status == 19) return false;
  const int32_t kind = item.I32(dbitm::kKnditm);
  if (kind != 0 && kind != 2) return false;
  if (!HasMembers(kSetLineItemSteps)) return false;
  const db_address process = item.Owner(kSetProcessLineItems);
  if (process == 0 || item.F64(dbitm::kTpritm) == 0.0) return false;
  return ProcessHasAlternatives(process);
}

void CollectMembers(db_address owner, int32_t set, std::vector<db_address>& out) {
  ForEachMember(owner, set, [&](OldRecord& member) { out.push_back(member.Address()); });
}

void Build(AltRoutingList& list, bool refuseOnResume) {
  AltRoutingList fresh;
  ForEachRecord(kDbitm, [&](OldRecord& item) {
    if (!Qualifies(item)) return;
    if (refuseOnResume) RaiseConversionError(kResumeRefused);
    fresh.lineItems.push_back(item.Address());
  });
  // A transaction can hang on an excluded step without being in the line
  // item's own set.
  for (db_address lineItem : fresh.lineItems) {
    CollectMembers(lineItem, kSetLineItemSteps, fresh.steps);
    CollectMembers(lineItem, kSetLineItemTransactions, fresh.transactions);
  }
  for (db_address step : fresh.steps) CollectMembers(step, kSetStepTransactions, fresh.transactions);
  for (auto* v : {&fresh.lineItems, &fresh.steps, &fresh.transactions}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  fresh.built = true;
  list = std::move(fresh);
}

bool Contains(const std::vector<db_address>& v, db_address a) { return std::binary_search(v.begin(), v.end(), a); }

const AltRoutingList& Built(const AltRoutingList& list) {
  // A build here would move the record scan of the caller's walk.
  if (!list.built) RaiseConversionError("Alternate-routing list used before it was built.");
  return list;
}

}  // namespace

void CollectAltRoutingLineItems(AltRoutingList& list, bool refuseOnResume) { Build(list, refuseOnResume); }

void EnsureAltRoutingList(AltRoutingList& list) {
  if (!list.built) CollectAltRoutingLineItems(list, false);
}

bool FindAltRoutingLineItem(const AltRoutingList& list, db_address lineItem) {
  return Contains(Built(list).lineItems, lineItem);
}
bool ExcludedStep(const AltRoutingList& list, db_address step) { return Contains(Built(list).steps, step); }
bool ExcludedTransaction(const AltRoutingList& list, db_address transaction) {
  return Contains(Built(list).transactions, transaction);
}
size_t AltRoutingLineItemCount(const AltRoutingList& list) { return Built(list).lineItems.size(); }
void ResetAltRoutingList(AltRoutingList& list) { list = AltRoutingList{}; }

}  // namespace duvodu
