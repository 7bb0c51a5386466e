#include "RecordDates.h"

#include <string>

#include "OldDates.h"
#include "OldRecord.h"
#include "tdd_records.h"

namespace duvodu {

SQLTime RecordStampDate(const OldRecord& record, size_t offset, const char* field) {
  const int32_t oldDate = record.I32(offset);
  if (oldDate == 0 || IsDateInRange(oldDate)) return ConvertOldDateOrNow(oldDate);
  std::string where = std::string(tdd_record_name(record.Type())) + " (" + field + ")";
  if (const std::string code = record.ElementCode(); !code.empty()) where += " [" + code + "]";
  return ConvertOldDate(CheckedOldValue(oldDate, where));
}

}  // namespace duvodu
