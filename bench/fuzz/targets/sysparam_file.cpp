// Fuzz target: the system parameters file reader ("ulvar.sys") and the old
// product's number readers over every value it takes.
#include <cstdint>
#include <cstdlib>

#include "SysParam.h"

using namespace duvodu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SysParamFileText text = ParseSysParamText(reinterpret_cast<const char*>(data), size);
  for (const auto& [code, value] : text.values) {
    // A code is a line's text before '=': never empty of a line, never holding a line end.
    if (code.find('\n') != std::string::npos || value.find('\n') != std::string::npos) std::abort();
    (void)ParamValueToLong(value);
    (void)ParamValueToInt(value);
    (void)ParamValueToDouble(value);
  }
  for (const std::string& value : text.numcdlValues) (void)ParamValueToLong(value);
  return 0;
}
