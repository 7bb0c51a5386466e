#pragma once
// What the tests of the duvodu program share: a fresh work folder per test,
// kept when the test failed, and a run of tests/e2e/convert.sh in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRunner.h"

namespace programtest {

class DuvoduProgram : public ::testing::Test {
 protected:
  void SetUp() override { work_ = TempDir("/tmp/dpXXXXXX"); }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(work_);
  }
  std::string work_;
};

// Runs convert.sh in the work folder; the console of duvodu is the one the
// script keeps in stdout.txt.
inline Result RunConvert(const std::vector<std::string>& args, const std::string& work,
                         std::vector<std::pair<std::string, std::string>> env = {}) {
  std::vector<std::string> argv = {"/bin/sh", ConvertScript()};
  argv.insert(argv.end(), args.begin(), args.end());
  env.push_back({"KV_BUILD_DIR", BuildDir()});
  Result r = Run(argv, env, work);
  r.out = ReadFile(work + "/stdout.txt");
  return r;
}

}  // namespace programtest
