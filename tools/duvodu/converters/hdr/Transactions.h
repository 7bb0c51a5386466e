#pragma once
// Step 25: the old inventory transactions (DBTRN) become M_TRANSACTION rows.
// Transactions of line items that went to the import files are left out.
// Afterwards, also when the step itself is skipped on resume, the
// transactions of linked subassemblies are marked.
#include <cstdint>

namespace duvodu {

class OldRecord;

class StepContext;

void ConvertTransactions(StepContext& step);
// Runs after the step, also when it is skipped. Sets M_TRANSACTION.LINKEDSUBASSEMBLY to 1 for the transactions of steps
// made from a block whose phantom component (item type 2) is the
// transaction's item, and for their firm producers. Does not commit.
void ConvertLinkedSubassembly(StepContext& step);

// Old type (bytes 56-59) to the new TRANSACTIONTYPE; any other value ends the
// run with "Invalid TransactionType : %d".
int32_t MapTransactionType(const OldRecord& transaction);
// Bytes 44-47 for old types 7 and 8 when they hold 0, 1 or 2; -1 otherwise.
int32_t TransactionConsumptionType(const OldRecord& transaction);

}  // namespace duvodu
