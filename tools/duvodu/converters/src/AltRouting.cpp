// The alternate-routing exclusion list: line items whose process has an
// alternative list, with their MO steps and transactions, as sorted arrays.
#include "AltRouting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KVCOREException.h"
#include "tdd_records.h"

namespace {

constexpr int32_t kDbitm = 10046;
constexpr int32_t kDblst = 10032;
constexpr int32_t kSetProcessLists = 20046;
constexpr int32_t kSetListBlock = 20038;
constexpr int32_t kSetProcessLineItems = 20061;
constexpr int32_t kSetLineItemSteps = 20063;
constexpr int32_t kSetLineItemTransactions = 20029;
constexpr int32_t kSetStepTransactions = 20030;
constexpr int32_t kListAlternatives = 2;

constexpr const char* kResumeRefused =
    "Resume not supported when revising LineItems linked to process with alternate routing.";

struct AltRoutingList {
  bool built = false;
  std::vector<db_address> lineItems;
  std::vector<db_address> steps;
  std::vector<db_address> transactions;
};

AltRoutingList& List() {
  static AltRoutingList list;
  return list;
}

// The current record's bytes; what the record does not hold reads as 0.
struct RecordBytes {
  unsigned char bytes[1024] = {};
  bool Read(int32_t type) { return tdd_getrec(type, bytes, int32_t(sizeof bytes)) == 0; }
  int32_t I32(size_t offset) const {
    int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  }
  double F64(size_t offset) const {
    double v;
    std::memcpy(&v, bytes + offset, 8);
    return v;
  }
};

// Calls fn for each member of the current record's occurrence of set; the
// member is current during the call. The caller restores its own record.
template <class Fn>
void ForMembersOfCurrent(int32_t set, Fn fn) {
  if (tdd_owner_from_current(set) != 0) return;
  for (bool ok = tdd_find_first(set); ok; ok = tdd_find_next(set)) {
    const db_address member = tdd_current_dba();
    if (!fn(member)) break;
    tdd_set_current_dba(member);
  }
}

bool ProcessHasAlternatives() {
  bool found = false;
  ForMembersOfCurrent(kSetProcessLists, [&](db_address) {
    RecordBytes list;
    found = list.Read(kDblst) && list.I32(0) == kListAlternatives && tdd_has_members(kSetListBlock);
    return !found;
  });
  return found;
}

bool Qualifies(const RecordBytes& item) {
  const int32_t status = item.I32(156);
  if (status == 2 || status == 4 || status == 10 || status == 19) return false;
  const int32_t kind = item.I32(120);
  if (kind != 0 && kind != 2) return false;
  if (!tdd_has_members(kSetLineItemSteps)) return false;
  if (item.F64(48) == 0.0) return false;
  if (!tdd_find_owner(kSetProcessLineItems)) return false;
  return ProcessHasAlternatives();
}

void CollectMembers(db_address owner, int32_t set, std::vector<db_address>& out) {
  tdd_set_current_dba(owner);
  ForMembersOfCurrent(set, [&](db_address member) {
    out.push_back(member);
    return true;
  });
}

void Build(bool refuseOnResume) {
  AltRoutingList fresh;
  for (bool ok = tdd_rec_first(kDbitm); ok; ok = tdd_rec_next()) {
    const db_address address = tdd_current_dba();
    RecordBytes item;
    if (item.Read(kDbitm) && Qualifies(item)) {
      if (refuseOnResume) throw KvException(kResumeRefused, true);
      fresh.lineItems.push_back(address);
    }
    tdd_set_current_dba(address);
  }
  // Steps and transactions of the listed line items; a transaction can hang
  // on an excluded step without being in the line item's own set.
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
  List() = std::move(fresh);
}

bool Contains(const std::vector<db_address>& v, db_address a) { return std::binary_search(v.begin(), v.end(), a); }

const AltRoutingList& Built() {
  // A build here would move the record scan of the caller's walk.
  if (!List().built) throw KvException("Alternate-routing list used before it was built.", true);
  return List();
}

}  // namespace

void CollectAltRoutingLineItems(bool refuseOnResume) { Build(refuseOnResume); }

void EnsureAltRoutingList() {
  if (List().built) return;
  const db_address current = tdd_current_dba();
  Build(false);
  if (current != 0) tdd_set_current_dba(current);
}

bool FindAltRoutingLineItem(db_address lineItem) { return Contains(Built().lineItems, lineItem); }
bool ExcludedStep(db_address step) { return Contains(Built().steps, step); }
bool ExcludedTransaction(db_address transaction) { return Contains(Built().transactions, transaction); }
size_t AltRoutingLineItemCount() { return Built().lineItems.size(); }
void ResetAltRoutingList() { List() = AltRoutingList{}; }
