#pragma once
// Runs a front-end in process with a clock that moves 75 seconds between two
// readings; gives the exit code and what it wrote.
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "KVFRONTRun.h"

using KvInProcessRun = std::function<int(int argc, const char* const* argv, const KvSecondsClock& clock,
                                         std::ostream& out, std::ostream& err)>;

inline int KvRunInProcess(const KvInProcessRun& run, const char* program, const std::vector<std::string>& args,
                          std::string& out, std::string& err) {
  std::vector<const char*> argv{program};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  long long now = 1000;
  KvSecondsClock clock = [&now] { return (now += 75) - 75; };
  std::ostringstream o, e;
  int code = run(static_cast<int>(argv.size() - 1), argv.data(), clock, o, e);
  out = o.str();
  err = e.str();
  return code;
}
