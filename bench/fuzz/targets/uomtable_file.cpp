// Fuzz target: the unit table's resume file ("uomtable.bin"); what it
// accepts is written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "UomTable.h"

using namespace duvodu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SQLId defaultUom;
  std::vector<UomTableEntry> table;
  if (const Status decoded = DecodeUomTableFile(data, size, defaultUom, table); !decoded.IsOk()) {
    if (!decoded.IsCorruption() || decoded.Message().empty()) std::abort();  // a refusal says why
    return 0;
  }
  const std::vector<unsigned char> again = EncodeUomTableFile(defaultUom, table);
  if (again.size() != size) std::abort();
  SQLId defaultUom2;
  std::vector<UomTableEntry> table2;
  if (!DecodeUomTableFile(again.data(), again.size(), defaultUom2, table2).IsOk()) std::abort();
  if (EncodeUomTableFile(defaultUom2, table2) != again) std::abort();
  return 0;
}
