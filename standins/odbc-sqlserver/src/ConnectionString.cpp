#include "ConnectionString.h"

#include <cctype>

namespace odbcstandin {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Braced(const std::string& v) {
  std::string out = "{";
  for (char c : v) out += c == '}' ? std::string("}}") : std::string(1, c);
  return out + "}";
}

}  // namespace

bool ParseConnectionString(const std::string& text, ConnectionAttributes& out, std::string& error) {
  size_t i = 0;
  bool seen[5] = {};
  while (i < text.size()) {
    const size_t eq = text.find('=', i);
    if (eq == std::string::npos) {
      if (!Trim(text.substr(i)).empty()) {
        error = "Invalid connection string attribute";
        return false;
      }
      break;
    }
    const std::string key = Upper(Trim(text.substr(i, eq - i)));
    size_t j = eq + 1;
    while (j < text.size() && text[j] == ' ') ++j;
    std::string value;
    if (j < text.size() && text[j] == '{') {
      for (++j;; ++j) {
        if (j >= text.size()) {
          error = "Invalid connection string attribute: unclosed brace in " + key;
          return false;
        }
        if (text[j] == '}') {
          if (j + 1 < text.size() && text[j + 1] == '}') {
            value += '}';
            ++j;
            continue;
          }
          ++j;
          break;
        }
        value += text[j];
      }
      while (j < text.size() && text[j] == ' ') ++j;
      if (j < text.size() && text[j] != ';') {
        error = "Invalid connection string attribute: text after the braces of " + key;
        return false;
      }
    } else {
      const size_t semi = text.find(';', j);
      value = Trim(text.substr(j, semi == std::string::npos ? std::string::npos : semi - j));
      j = semi == std::string::npos ? text.size() : semi;
    }
    i = j < text.size() ? j + 1 : j;
    // The first occurrence of a key wins, as in the driver manager.
    auto set = [&](std::string& field, bool& done) {
      if (!done) field = value;
      done = true;
    };
    if (key == "DSN")
      set(out.dsn, seen[0]);
    else if (key == "UID")
      set(out.user, seen[1]);
    else if (key == "PWD")
      set(out.password, seen[2]);
    else if (key == "DATABASE")
      set(out.database, seen[3]);
    else if (key == "APP")
      set(out.application, seen[4]);
    if (i >= text.size()) break;
  }
  return true;
}

std::string CompletedConnectionString(const ConnectionAttributes& a, const std::string& database) {
  std::string s = "DSN=" + Braced(a.dsn) + ";UID=" + Braced(a.user) + ";DATABASE=" + Braced(database);
  if (!a.application.empty()) s += ";APP=" + Braced(a.application);
  return s;
}

}  // namespace odbcstandin
