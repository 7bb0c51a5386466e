#pragma once
// Test hooks of the seam towards the core library: where the log, the console
// and the configuration lookups go. Empty members keep the defaults.
#include <functional>
#include <string>

struct SQLSeamHooks {
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> console;
  // true and the value when the configuration holds the path
  std::function<bool(const std::string& path, std::string& value)> config;
};
void SQLSetSeamHooks(SQLSeamHooks hooks);
