// Behaviours checked on databases written by the old-database generator.
#include "engine_state.h"
#include "fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace fixture;

namespace {

class GeneratedTest : public EngineTest {
 protected:
  // Copies a generator case, written once per build, into the test folder.
  bool generate(const std::string& name) {
    std::error_code error;
    std::filesystem::copy(std::string(LEGACYGEN_CASES) + "/" + name, dir / name,
                          std::filesystem::copy_options::recursive, error);
    return !error;
  }
  std::string dbd_of(const std::string& name) {
    std::ifstream in(dir / name + "/manifest.json");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string m = ss.str();
    const size_t at = m.find("\"database\"");
    const size_t q1 = m.find('"', m.find(':', at) + 1), q2 = m.find('"', q1 + 1);
    return dir / name + "/" + m.substr(q1 + 1, q2 - q1 - 1);
  }
};

// The system record is current right after the open, and owns its sets.
TEST_F(GeneratedTest, SystemRecordIsCurrentAfterOpen) {
  ASSERT_TRUE(generate("sysrec"));
  ASSERT_EQ(trv_open(dbd_of("sysrec").c_str(), "o"), 0);
  db_address d = 0;
  ASSERT_EQ(trv_current_dba(&d, 0), 0);
  EXPECT_EQ(d, dba(0, 1));
  ASSERT_EQ(trv_find_first(20000, 0), 0);
  ASSERT_EQ(trv_current_dba(&d, 0), 0);
  EXPECT_EQ(d, dba(0, 2));
}

// Duplicates spread over several tree levels: first is the leftmost, and
// next after first (which searches again from the root) walks them all in
// address order.
TEST_F(GeneratedTest, DuplicatesAcrossLevels) {
  ASSERT_TRUE(generate("keys"));
  ASSERT_EQ(trv_open(dbd_of("keys").c_str(), "o"), 0);
  int deepest = 0;
  for (const auto& c : trv::engine().cursors) {
    const auto& fe = trv::engine().fields[size_t(c.field)];
    if (fe.key_kind == 'u') continue;
    const int number = fe.record * 1000 + (c.field - trv::engine().records[size_t(fe.record)].first_field);
    std::vector<uint8_t> last;
    db_address last_dba = 0;
    int n = 0;
    for (int st = trv_key_first(number, 0); st == 0; st = trv_key_next(number, 0), ++n) {
      std::vector<uint8_t> value(size_t(fe.length));
      ASSERT_EQ(trv_read_field(number, value.data(), int32_t(value.size()), 0), 0);
      db_address d = 0;
      trv_current_dba(&d, 0);
      if (n > 0) {
        const int order = trv::compare_field(c.field, last.data(), value.data());
        EXPECT_LE(order, 0) << number;
        if (order == 0) {
          EXPECT_LT(trv::compare_dba(last_dba, d), 0) << number;
        }
      }
      last = value;
      last_dba = d;
      deepest = std::max(deepest, c.top);
    }
  }
  EXPECT_GE(deepest, 2);  // entries were found three levels down
}

}  // namespace
