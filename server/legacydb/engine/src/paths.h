// Path rules of the engine's names: an optional drive prefix "X:", rooted
// names, and the ';'-separated search lists of the environment.
#pragma once

#include <optional>
#include <string>

namespace trv::paths {

bool has_drive(const std::string& s);
std::string strip_drive(const std::string& s);
bool rooted(const std::string& s);
// Element i of a ';'-separated list; past its end the last element, or none
// when the list ends with ';'. An empty element is none.
std::optional<std::string> element(const std::string& list, size_t i);
// The element with '/' appended unless it ends in '/' or ':'.
std::string as_directory(std::string s);

}  // namespace trv::paths
