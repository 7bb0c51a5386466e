#include "paths.h"

#include <vector>

namespace trv::paths {

bool has_drive(const std::string& s) {
  return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

std::string strip_drive(const std::string& s) { return has_drive(s) ? s.substr(2) : s; }

bool rooted(const std::string& s) {
  std::string rest = strip_drive(s);
  return !rest.empty() && rest[0] == '/';
}

std::optional<std::string> element(const std::string& list, size_t i) {
  if (list.empty()) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t semi = list.find(';', start);
    parts.push_back(list.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  const bool trailing = list.back() == ';';
  if (trailing) parts.pop_back();
  std::string chosen;
  if (i < parts.size())
    chosen = parts[i];
  else if (!trailing && !parts.empty())
    chosen = parts.back();
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

std::string as_directory(std::string s) {
  if (s.empty() || (s.back() != '/' && s.back() != ':')) s += '/';
  return s;
}

}  // namespace trv::paths
