#pragma once
// Rows of a composite unique key of the target, written once per step: the
// first row of a pair wins, a repeat is left out with a log line naming the
// old record, so that no unique key refuses a row mid-run.
#include <cstdint>
#include <string>

#include "SQLValue.h"
#include "SeenPairs.h"
#include "OldAddress.h"

namespace duvodu {

class UniquePairs {
 public:
  explicit UniquePairs(std::string table) : table_(std::move(table)) {}
  // True for the first row of the pair; a repeat logs
  // "\nRepeated pair left out of TABLE (A, B) [CODE ADDRESS]" (NULL ids as -1).
  bool First(const SQLId& a, const SQLId& b, db_address record);
  int32_t Repeats() const { return repeats_; }

 private:
  std::string table_;
  SeenPairs seen_;
  int32_t repeats_ = 0;
};

}  // namespace duvodu
