// Conversions between the caller's buffers (external types) and the engine's values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Charsets.h"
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

// How the logon's client library treats text: without the real server's
// rules, text passes as it is and a STRING value may fill its length. Only
// STRING values are converted; LONG values pass as their bytes.
struct ClientText {
  Charset charset = Charset::WE8MSWIN1252;
  bool needsNul = false;  // a STRING value without a NUL inside its length is ORA-01480
};

// Binds one value of an external type; 0 or an error code (with `error`).
int BindValue(sqlengine::Statement& s, int index, int32_t type, const unsigned char* value, int32_t length,
              const ClientText& client, std::string& error);

// Writes the current row into element `row` of every defined column; 0 or an error code.
int WriteRow(const sqlengine::Statement& s, const std::map<int, OutDefine>& defines, int32_t row, FetchState& state,
             const ClientText& client, std::string& error);

}  // namespace oci7standin
