#pragma once
// Element codes: the names of old records in error texts.
#include <string>

#include "OldAddress.h"

namespace duvodu {

class OldRecord;

// Names the record at the address; null when its type has no code. The
// current record stays current. The text stays valid until the next call.
const char* GetElementCode(db_address address);
// Nothing for address 0; else " \r\n\r\nUlv_4 elem. code: %s\r\n" or
// "\r\n\r\nNo Ulv IV code available\r\n".
void AppendElementCode(std::string& text, db_address address);
// "%s:%.2d": order code and line number. order may be null.
std::string FormatLineItemElementCode(const OldRecord* order, const OldRecord& lineItem);
// "%s:%.2d:%.3d": order code, line number, step number.
std::string FormatMoStepElementCode(const OldRecord* order, const OldRecord* lineItem, const OldRecord& step);
// "%s:%.2d:%.3d:%.2d", or "%.2d" alone, or empty.
std::string FormatTransactionElementCode(const OldRecord* order, const OldRecord* step, const OldRecord* lineItem,
                                         const OldRecord& transaction);

}  // namespace duvodu
