#pragma once
// Step 7: the old items (DBPCE) become M_ITEM rows. The item conversion
// table (ItemConv.h) is built on the way and saved with the step; the long
// descriptions are set afterwards, once the items have their new ids.
#include <cstdint>
#include <string>

namespace duvodu {

class OldRecord;

class StepContext;

void ConvertItems(StepContext& step);
// Sets M_ITEM.LONGDESCRIPTION of every item whose long-description text has
// lines; called by ConvertItems after the item ids are in the id map.
void ConvertItemLongDescription(StepContext& step);

// Value mappers over a DBPCE record; any other code ends the run with a
// logged KvException.
int32_t MapItemType(const OldRecord& item);
int32_t MapRcmType(const OldRecord& item);
// The lead time of the item's type: bytes 248-251 for types 0 and 2, 252-255
// for type 1. It is mapped before the item type, so an unknown item type
// fails here ("Invalid LeadTime : %d").
int32_t MapLeadTimeType(const OldRecord& item);

// A made-to-stock item (type 0) cannot keep the allocating recommendation
// types 3 and 4: they become 1 and 2, and *message gets the console line
// that says so. Any other pair stays, with *message left empty.
int32_t CorrectRcmType(int32_t itemType, int32_t rcmType, const std::string& itemCode, std::string* message);

}  // namespace duvodu
