#pragma once
// Line items whose process has alternate routings go to the import files
// instead of rows. Every later step must leave out what hangs on them (their
// MO steps, step links, histories, transactions and allocations), also on a
// resume that starts after the line items were converted, so the list comes
// from the old database alone and is built on first use by any step.
//
// A line item is listed when its line status is not 2, 4, 10 or 19, its line
// kind is 0 or 2, it owns MO steps (kSetLineItemSteps), it has a process (owner in set
// kSetProcessLineItems), its quantity still to process is not 0, and among the process's
// lists (kSetProcessLists) there is one of type 2 that owns a list block (kSetListBlock).
//
// Building walks DBITM and so moves the old database's record scan: a step
// calls EnsureAltRoutingList before its own walks. Queries neither need nor
// change the currency: the list, its steps and their transactions are kept as
// sorted address arrays.
#include <cstddef>

#include "AltRoutingList.h"
#include "OldAddress.h"

namespace duvodu {

// Builds (again) the list from the open old database. With refuseOnResume
// set, the first qualifying line item raises the logged core exception
// "Resume not supported when revising LineItems linked to process with
// alternate routing." before anything is kept.
void CollectAltRoutingLineItems(AltRoutingList& list, bool refuseOnResume = false);

// Builds the list when no step has built it yet (without the resume refusal).
void EnsureAltRoutingList(AltRoutingList& list);

// Queries; asking before the list is built raises a logged core exception.
bool FindAltRoutingLineItem(const AltRoutingList& list, db_address lineItem);
// A DBBTS whose line item (owner in kSetLineItemSteps) is listed.
bool ExcludedStep(const AltRoutingList& list, db_address step);
// A DBTRN of a listed line item (kSetLineItemTransactions) or of a step of one (kSetStepTransactions).
bool ExcludedTransaction(const AltRoutingList& list, db_address transaction);

size_t AltRoutingLineItemCount(const AltRoutingList& list);

// Forgets the list (tests that open another old database).
void ResetAltRoutingList(AltRoutingList& list);

}  // namespace duvodu
