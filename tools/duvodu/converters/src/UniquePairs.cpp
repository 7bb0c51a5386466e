/*
 * Lets the first sight of an id pair through and turns down each repeat, counting it and logging
 * the table, both ids and the record's code and address.
 */
#include "UniquePairs.h"

#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterWalks.h"

namespace duvodu {

bool UniquePairs::First(const SQLId& a, const SQLId& b, db_address record) {
  if (seen_.Insert(a.value, b.value)) return true;
  ++repeats_;
  const char* code = GetElementCode(record);
  LogMessage("\nRepeated pair left out of %s (%d, %d) [%s %s]", table_.c_str(), int(a.value), int(b.value),
             code ? code : "", AddressText(record).c_str());
  return false;
}

}  // namespace duvodu
