#include "CodeMap.h"

#include <cstdio>

#include "ConversionError.h"

namespace duvodu {

void RaiseCodeError(const char* format, int32_t code) {
  char text[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, format, static_cast<int>(code));
#pragma GCC diagnostic pop
  RaiseConversionError(text);
}

}  // namespace duvodu
