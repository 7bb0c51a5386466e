#pragma once
// Step 20: old line items become purchase recommendations, purchase and
// customer order line items and MOs; those of processes with alternate
// routings go to the import files instead.
#include <cstdint>
#include <string>

namespace duvodu {

class OldRecord;
class OrderFactList;

class StepContext;

// DBITM -> M_PURCHASERCM, M_POLINEITEM, M_COLINEITEM, M_MO. On a resume that
// runs it, a line item of a process with alternate routings ends the run
// before anything is written.
void ConvertLineItems(StepContext& step);

// The code of a line item: "%s-%d", its order's code (translated, trimmed)
// and its line number. The order is read unless `kept` has its code. The
// current record stays.
std::string FormatMoStepCode(const OldRecord& lineItem, const OrderFactList* kept = nullptr);
// Keeps what the line items' step reads of the order: its code as
// FormatMoStepCode makes it, its type and `partner`, its owner in the
// partner's orders (0 for none).
void KeepOrderFacts(OrderFactList& kept, const OldRecord& order, uint32_t partner);
// The code as it fits a 50-character column (MO codes), with a log line
// naming the column and record, whatOf followed by the code, when it is cut.
std::string MoCodeForColumn(const std::string& code, const char* whatOf);

int32_t MapPoLineItemStatus(const OldRecord& lineItem);
int32_t MapCoLineItemStatus(const OldRecord& lineItem);
int32_t MapMoStatus(const OldRecord& lineItem, const std::string& moCode);

}  // namespace duvodu
