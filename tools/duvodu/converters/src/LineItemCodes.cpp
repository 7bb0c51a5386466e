// Step 20: the codes and statuses of line items, which later steps read too.
#include <charconv>
#include <cstdio>

#include "CodeMap.h"
#include "ColumnText.h"
#include "ConversionError.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterWalks.h"
#include "LineItems.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "OrderFactList.h"
#include "OrderRecords.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Works out the codes and statuses that line items get in the target. FormatMoStepCode joins the
// order's code and the line number, taking the order's code from the kept facts if it can and from
// the order record otherwise. KeepOrderFacts stores that code through the same OrderCodeOf, so
// both ways give the same text. The three status maps read one old field, and the kind of row
// being written decides which of them applies.
const CodeMap<> kPoLineItemStatus(
    {{4, 0}, {10, 1}, {19, 2}}, "POLineItem upgrade. POLineItemStatus invalid: %d, Source database may be corrupted.");
const CodeMap<> kCoLineItemStatus(
    {{3, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 1}, {18, 2}},
    "COLineItem upgrade.  COLineItemStatus is invalid: %d. Source database may be "
    "corrupted.");
// Old 16, 17 and 18 all end as 9 here, although the customer order map above tells 17 and 18
// apart.
const CodeMap<> kMoStatus(
    {{5, 10}, {6, 0}, {7, 1}, {8, 2}, {9, 3}, {11, 4}, {12, 5}, {13, 6}, {14, 7}, {15, 8}, {16, 9}, {17, 9}, {18, 9}},
    "MO status invalid %d.");

// Without a column name the text is only translated and trimmed: it logs
// nothing and refuses nothing, so a code kept ahead reads as one made here.
std::string OrderCodeOf(const OldRecord& order) {
  return ColumnText(order.RawText(dbcmd::kCodcmd, dbcmd::kCodcmdSize), dbcmd::kCodcmdSize);
}

}  // namespace

std::string FormatMoStepCode(const OldRecord& lineItem, const OrderFactList* kept) {
  std::string code;
  const db_address order = lineItem.Addr(dbitm::kCmditm);
  if (order != 0 && !(kept && kept->FindCode(order, code))) code = OrderCodeOf(OldRecord::Peek(order));
  // "ORDER-LINE", the line's number appended in place.
  char number[16];
  // Sixteen characters always suffice, as the longest 32-bit number, -2147483648, takes 11. No
  // terminating zero is written, so the length comes from the returned end.
  const char* const end = std::to_chars(number, number + sizeof number, lineItem.I32(dbitm::kLinitm)).ptr;
  code += '-';
  code.append(number, static_cast<size_t>(end - number));
  return code;
}

void KeepOrderFacts(OrderFactList& kept, const OldRecord& order, uint32_t partner) {
  kept.Add(order.Address(), OrderCodeOf(order), order.I32(dbcmd::kTypcmd), partner);
}

// A code of up to 50 characters comes back as it is; one of 53 loses its last three, and the log
// shows both forms.
std::string MoCodeForColumn(const std::string& code, const char* whatOf) {
  constexpr size_t kMax = 50;
  if (code.size() <= kMax) return code;
  const std::string cut = code.substr(0, kMax);
  LogMessage("\nText cut to %zu characters in %s%s: %s\n", kMax, whatOf, code.c_str(), cut.c_str());
  return cut;
}

int32_t MapPoLineItemStatus(const OldRecord& lineItem) { return kPoLineItemStatus.Map(lineItem.I32(dbitm::kStaitm)); }
int32_t MapCoLineItemStatus(const OldRecord& lineItem) { return kCoLineItemStatus.Map(lineItem.I32(dbitm::kStaitm)); }

// Asks Knows first so that the error can name the MO, which the map's own message cannot. The code
// serves only that message.
int32_t MapMoStatus(const OldRecord& lineItem, const std::string& moCode) {
  const int32_t status = lineItem.I32(dbitm::kStaitm);
  if (kMoStatus.Knows(status)) return kMoStatus.Map(status);
  char text[64];
  std::snprintf(text, sizeof text, "%d", int(status));
  RaiseConversionError("MO: " + moCode + ". MO status invalid " + text + ". Source database may be corrupted.");
}

}  // namespace duvodu
