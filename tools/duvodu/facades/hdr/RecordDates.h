#pragma once
// The creation and modification dates old records carry at bytes 0 and 4.
#include <cstddef>

#include "OldSchema.h"
#include "SQLValue.h"

namespace duvodu {

class OldRecord;

// The date at the offset as a time value: 0 is now (ConvertOldDateOrNow);
// a date the target cannot hold is reported with the frame's date message
// naming the record's type, the field and the record, and is 1986-01-01.
SQLTime RecordStampDate(const OldRecord& record, size_t offset, const char* field);
// Bytes 0 and 4.
inline SQLTime CreationDateOf(const OldRecord& record) {
  return RecordStampDate(record, oldrec::kCreated, "creationDate");
}
inline SQLTime ModificationDateOf(const OldRecord& record) {
  return RecordStampDate(record, oldrec::kModified, "modificationDate");
}

}  // namespace duvodu
