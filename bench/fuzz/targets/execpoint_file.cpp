// Fuzz target: the execution point's resume file ("execpoint.bin").
#include <cstdint>
#include <cstdlib>

#include "ExecPoint.h"

using namespace duvodu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t point = -1;
  const Status decoded = DecodeExecPointFile(data, size, point);
  if (decoded.IsOk()) {
    // A point that is read names a save point whose next step exists.
    if (size != 4 || point < 0 || NextExecStep(point) != point + 1) std::abort();
  } else if (!decoded.IsCorruption() || decoded.Message().empty() || point != -1) {
    std::abort();
  }
  return 0;
}
