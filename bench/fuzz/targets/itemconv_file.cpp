// Fuzz target: the item conversion list's resume file ("itemconv.bin");
// what it accepts is written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ItemConv.h"

using namespace duvodu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ItemConvEntry> list;
  if (const Status decoded = DecodeItemConvFile(data, size, list); !decoded.IsOk()) {
    if (!decoded.IsCorruption() || decoded.Message().empty()) std::abort();  // a refusal says why
    return 0;
  }
  const std::vector<unsigned char> again = EncodeItemConvFile(list);
  if (again.size() != size) std::abort();
  std::vector<ItemConvEntry> list2;
  if (!DecodeItemConvFile(again.data(), again.size(), list2).IsOk()) std::abort();
  if (EncodeItemConvFile(list2) != again) std::abort();
  return 0;
}
