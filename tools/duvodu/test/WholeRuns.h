// Whole runs of duvodu through tests/e2e/convert.sh in a work folder of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "OldDb.h"
#include "ProgramRunner.h"

namespace duvodu {

namespace duvodutest {

// convert.sh with the arguments over the work folder; out is its stdout.txt.
inline Result RunConvert(const std::vector<std::string>& args, const std::string& work,
                         std::vector<std::pair<std::string, std::string>> env = {}) {
  std::vector<std::string> argv = {"/bin/sh", ConvertScript()};
  argv.insert(argv.end(), args.begin(), args.end());
  env.push_back({"KV_BUILD_DIR", BuildDir()});
  Result r = duvodutest::Run(argv, env, work);
  r.out = ReadFile(work + "/stdout.txt");
  return r;
}

// The arguments of convert.sh for a whole run of a sample with its ulvar.sys.
inline std::vector<std::string> SampleArgs(const duvodutest::OldDb& db, const std::string& work, bool oracle) {
  std::vector<std::string> args;
  if (oracle) args.push_back("--oracle");
  args.insert(args.end(), {db.SchemaPath(), work, "/SYS:" + db.Folder() + "/ulvar.sys"});
  return args;
}

// A work folder for each test, kept when it failed.
class DuvoduProgram : public ::testing::Test {
 protected:
  void SetUp() override { work_ = TempDir("/tmp/dpXXXXXX"); }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(work_);
  }
  std::string work_;
};

}  // namespace duvodutest

}  // namespace duvodu
