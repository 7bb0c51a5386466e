#pragma once
#include <cstdint>

struct SysParamCode {
  const char* code;
  int32_t number;
};
// Ends with a null code.
extern const SysParamCode SysParamCodeTable[];
