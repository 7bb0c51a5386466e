#include "KvSeam.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "SQLSeamHooks.h"

namespace kvseam {
namespace {

// The SQL layer's messages. The dictionary of the core library replaces these
// once it is linked in; the texts are this layer's own.
const std::map<int, const char*>& Texts() {
  static const std::map<int, const char*> texts = {
      {226001, "Connected."},
      {226002, "Connecting to Oracle data source %s as user %s..."},
      {226003, "Connection failed."},
      {226004, "Connecting to SQL Server database %s on data source %s as user %s..."},
      {226007, "Unable to connect to the database."},
      {226008, "The number of rows per fetch of an array select cannot change once it is built."},
      {226009, "Unable to log off from the Oracle server."},
      {226010, "Database error"},
      {226012, "Unable to load the Oracle client library."},
      {226013, "Entry point missing in the Oracle client library"},
      {226014, "Unknown DBMS type: use ORACLE or SQLSERVER."},
  };
  return texts;
}

SQLSeamHooks& Hooks() {
  static SQLSeamHooks hooks;
  return hooks;
}

}  // namespace

std::string Message(int id) {
  auto it = Texts().find(id);
  if (it == Texts().end()) return "Message " + std::to_string(id);
  return it->second;
}

std::string MessageWith(int id, const std::vector<std::string>& args) {
  std::string format = Message(id), out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next < args.size()) out += args[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string ConfigValue(const std::string& path, const std::string& fallback) {
  if (Hooks().config) {
    std::string v;
    if (Hooks().config(path, v)) return v;
  }
  return fallback;
}

void LogError(const std::string& text) {
  if (Hooks().log)
    Hooks().log(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

void Console(const std::string& text) {
  if (Hooks().console)
    Hooks().console(text);
  else {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
}

std::string Option(int argc, const char* const* argv, const std::string& name) {
  std::string result;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a == nullptr || a[0] != '/') continue;
    const char* colon = std::strchr(a + 1, ':');
    size_t len = colon ? static_cast<size_t>(colon - (a + 1)) : std::strlen(a + 1);
    if (len != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < len && same; ++k)
      same = std::tolower(static_cast<unsigned char>(a[1 + k])) ==
             std::tolower(static_cast<unsigned char>(name[k]));
    if (same) result = colon ? std::string(colon + 1) : std::string();
  }
  return result;
}

std::string FormatTime(std::time_t t, const char* format) {
  std::tm f{};
  gmtime_r(&t, &f);
  char buffer[256];
  size_t n = std::strftime(buffer, sizeof buffer, format, &f);
  return std::string(buffer, n);
}

bool ParseTime(const std::string& text, const char* format, std::time_t& out) {
  std::tm f{};
  const char* end = strptime(text.c_str(), format, &f);
  if (end == nullptr || *end != '\0') return false;
  f.tm_isdst = 0;
  out = timegm(&f);
  return true;
}

void ThrowDateError(const std::string& text) { throw std::out_of_range(text); }

}  // namespace kvseam

void SQLSetSeamHooks(SQLSeamHooks hooks) { kvseam::Hooks() = std::move(hooks); }
