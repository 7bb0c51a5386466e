// Conversions between the caller's buffers (external types) and the engine's values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sqlengine/Session.h"

namespace oci7standin {

struct OutDefine {
  int32_t type = 0;
  unsigned char* buffer = nullptr;
  int32_t length = 0;  // bytes per row
  int16_t* indicator = nullptr;
  uint16_t* returnLength = nullptr;
  uint16_t* returnCode = nullptr;
};

struct FetchState {
  bool truncated = false, nullWithoutIndicator = false;
};

bool SupportedType(int32_t type);

// Binds one value of an external type; 0 or an error code (with `error`).
int BindValue(sqlengine::Statement& s, int index, int32_t type, const unsigned char* value, int32_t length,
              std::string& error);

// Writes the current row into element `row` of every defined column; 0 or an error code.
int WriteRow(const sqlengine::Statement& s, const std::map<int, OutDefine>& defines, int32_t row, FetchState& state,
             std::string& error);

}  // namespace oci7standin
