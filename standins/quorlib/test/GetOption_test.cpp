// GetOption as a program sees it: the library loaded from an installation's
// bin folder, reading the Vudurorir.cfg beside it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using GetOptionFn = int (*)(const char*, char*, int, char*, int);

class GetOptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/qoXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/Vudurorir.cfg")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<configuration version=\"6\">\n"
           "  <logdirs>wrong</logdirs>\n  <logdir>/srv/logs/</logdir>\n"
           "  <gnt name='x' dir=\"/srv/gantt &amp; more\"/>\n  <empty/>\n"
           "  <long>" +
               std::string(400, 'a') + "</long>\n</configuration>\n";
    // A second copy without a configuration beside it.
    fs::create_directory(dir_ + "/bare");
    for (const std::string& folder : {dir_, dir_ + "/bare"}) fs::copy_file(QUORLIB_PATH, folder + "/libquorlib.so");
    with_ = Load(dir_ + "/libquorlib.so");
    without_ = Load(dir_ + "/bare/libquorlib.so");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static GetOptionFn Load(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle == nullptr ? nullptr : reinterpret_cast<GetOptionFn>(dlsym(handle, "GetOption"));
  }
  static inline std::string dir_;
  static inline GetOptionFn with_ = nullptr;
  static inline GetOptionFn without_ = nullptr;
};

TEST_F(GetOptionTest, ReadsElementsAndAttributes) {
  ASSERT_NE(with_, nullptr);
  struct Case {
    const char* key;
    int result;
    std::string value;
  };
  const Case cases[] = {
      {"logdir", 1, "/srv/logs/"}, {"gnt/@dir", 1, "/srv/gantt & more"}, {"empty", 1, ""}, {"gnt/@none", 0, ""},
      {"missing", 0, ""},          {"long", 1, std::string(300, 'a')},  // cut to the buffer, still NUL-terminated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    char value[301];
    char second[301];
    std::memset(value, 'z', sizeof value);
    EXPECT_EQ(with_(c.key, value, 301, second, 301), c.result);
    EXPECT_EQ(std::string(value), c.value);
  }
}

TEST_F(GetOptionTest, WithoutAConfigurationNothingIsSet) {
  ASSERT_NE(without_, nullptr);
  char value[301] = "stale";
  char second[301];
  EXPECT_EQ(without_("logdir", value, 301, second, 301), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(with_(nullptr, value, 301, second, 301), 0);
}

}  // namespace
