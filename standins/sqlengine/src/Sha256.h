#pragma once
#include <string>
#include <string_view>

namespace sqlengine {
// The SHA-256 digest of `data` in lower-case hexadecimal.
std::string Sha256Hex(std::string_view data);
}  // namespace sqlengine
