#pragma once
#include <cstdint>

namespace duvodu {

struct SysParamCode {
  const char* code;
  int32_t number;
};
// Ends with a null code.
extern const SysParamCode SysParamCodeTable[];

}  // namespace duvodu
