#pragma once
// Test hooks of the seam towards the core library: where the console and the
// configuration lookups go. Empty members keep the defaults (stdout, the
// process-wide KvConfiguration). Reports go to the core library's log sink.
#include <functional>
#include <string>

struct SQLSeamHooks {
  std::function<void(const std::string&)> console;
  // true and the value when the configuration holds the path
  std::function<bool(const std::string& path, std::string& value)> config;
};
void SQLSetSeamHooks(SQLSeamHooks hooks);
