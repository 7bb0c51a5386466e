// Old databases from the generator, in short temporary folders (the engine
// limits paths to 48 characters), and a clean record layer for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KVCOREUtil.h"
#include "tdd_records.h"

class Generated : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tdXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setenv("DBTAF", (root_ + "/").c_str(), 1);
    setenv("CTBPATH", (root_ + "/").c_str(), 1);
    unsetenv("TDDSC");
    KvInitCore();
    trv_reset_for_tests();
    tdd_reset_for_tests();
  }
  void TearDown() override {
    trv_reset_for_tests();
    tdd_reset_for_tests();
    std::filesystem::remove_all(root_);
  }

  // Copies a generator case, written once per build, into the test's
  // folder; returns its database path.
  std::string generate(const std::string& name) {
    std::error_code error;
    std::filesystem::copy(LEGACYGEN_CASES "/" + name, root_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error) ADD_FAILURE() << "no prepared case " << name << ": " << error.message();
    for (const auto& e : std::filesystem::directory_iterator(root_)) {
      const std::string p = e.path().string();
      if (p.size() > 4 && p.substr(p.size() - 4) == ".dbd" && std::find(made_.begin(), made_.end(), p) == made_.end()) {
        made_.push_back(p);
        return p.substr(0, p.size() - 4);
      }
    }
    ADD_FAILURE() << "no .dbd for " << name;
    return "";
  }

  // Empties the folder for the next case of a loop; the layer and engine
  // start again too.
  void fresh() {
    trv_reset_for_tests();
    tdd_reset_for_tests();
    std::filesystem::remove_all(root_);
    std::filesystem::create_directory(root_);
    made_.clear();
  }

  static std::vector<unsigned char> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::string root_;
  std::vector<std::string> made_;
};

// Lines of a text list.
inline std::vector<std::string> lines_of(const KVVEC& v) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < v.length; ++i) {
    const char* p;
    std::memcpy(&p, v.items + size_t(i) * sizeof p, sizeof p);
    out.push_back(p);
  }
  return out;
}
