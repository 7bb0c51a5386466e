/*
 * Returns as a string what KvLogStackAndInfo writes to a stream.
 */
#include "KVCOREError.h"

#include "KVCOREErrorReport.h"

#include <sstream>

std::string KvStackText() {
  std::ostringstream text;
  KvLogStackAndInfo(nullptr, 0, nullptr, text, true);
  return text.str();
}
