// The system parameter phase against a target: the ulvar.sys cases, the
// messages, and the values committed also without auto-commit.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "ConversionLog.h"
#include "SQLConnection.h"
#include "Env.h"
#include "SysParam.h"
#include "TestTarget.h"

namespace duvodu {

namespace {

using duvodutest::TestTarget;

// Revises system parameters in one target shared by the whole suite and reads the rows back
// through SQL. SetUp sets the values to 9 before each test, so a 9 found afterwards means the run
// left that parameter alone. File overwrites the same ulvar.sys in a temporary folder on each
// call, so a text must be used before the next one is written.
class SysParam : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    target_ = new TestTarget();
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/xxXXXXXX";
    folder_ = mkdtemp(tmpl);
  }
  static void TearDownTestSuite() {
    delete target_;
    std::filesystem::remove_all(folder_);
  }
  void SetUp() override {
    // An UPDATE resets values and types but can't bring back a deleted row; a test that deletes
    // one must insert it again.
    target_->Execute("UPDATE M_SYSPARAM SET PARAMVALUE = '9', PARAMTYPE = 1");
    target_->Execute("UPDATE M_INTERPARAM SET PARAMVALUE = '9'");
  }
  static std::string File(const std::string& text) {
    const std::string path = folder_ + "/ulvar.sys";
    // Binary mode keeps CR LF and bare LF as the case wrote them. The temporary stream closes at
    // the end of the statement, so the text is in the file before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Param(int number) {
    return target_->QueryValue("SELECT PARAMVALUE FROM M_SYSPARAM WHERE PARAMNUMBER = " + std::to_string(number));
  }

  static TestTarget* target_;
  static std::string folder_;
};
TestTarget* SysParam::target_ = nullptr;
std::string SysParam::folder_;

// Each case goes from file text to stored value and console line. For PREDBL the stored number is
// a length: 0.01 has four characters, so 118 gets 2. A code with a leading blank matches nothing,
// so 99 keeps its 9, and a repeated code counts once in the totals.
TEST_F(SysParam, FileCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<int, std::string>> params;  // number -> value after the run
    std::string message;                              // a part of the console text
  } cases[] = {
      {"PREDBL's length less 2", "PREDBL=0.01\n", {{118, "2"}}, "\nPREDBL(0.01): 118(2)"},
      {"PREDBL with CR LF", "PREDBL=0.01\r\n", {{118, "2"}}, "\nPREDBL(0.01): 118(2)"},
      {"UACEBT 0 inverted", "UACEBT=0\r\n", {{54, "1"}}, "UACEBT(0): 54(1)"},
      {"UACEBT 1 inverted", "UACEBT=1\r\n", {{54, "0"}}, "UACEBT(1): 54(0)"},
      {"RMPCDL's later row", "RMPCDL=5\r\n", {{13, "5"}, {87, "<none>"}}, "RMPCDL(5): 13(5)"},
      {"blank before the code", " APOCDL=2\r\n", {{99, "9"}}, "\n APOCDL(2): Unmatched.\tDuvodud: 0, Skipped: 1\n"},
      {"no line with =", "just a comment\r\n", {{159, "2"}}, "\tDuvodud: 0, Skipped: 0\n"},
      {"integers saturate", "EPUCDL=3000000000\n", {{0, "2147483647"}}, "EPUCDL(3000000000): 0(2147483647)"},
      {"over-long line skipped", std::string(300, 'x') + "=1\r\nEPTCDL=4\r\n", {{1, "4"}}, "line 1"},
      {"last value of a repeated code", "EJTCDL=1\nEJTCDL=2\n", {{2, "2"}}, "Duvodud: 1, Skipped: 0"},
  };
  for (const Case& c : cases) {
    // The framework calls SetUp once per test, not per case; without this call a value written by
    // an earlier case could pass for this one's.
    SetUp();
    ScopedOutputCapture output;
    ASSERT_EQ(ReviseSystemParameters(Env::Default(), File(c.text)), Status::Ok()) << c.name;
    for (const auto& [number, value] : c.params) EXPECT_EQ(Param(number), value) << c.name << " " << number;
    EXPECT_NE(output.console().find(c.message), std::string::npos) << c.name << "\n" << output.console();
    // Holds for every case, even a file with no usable line, so 159 is written by the run itself
    // and not from a code.
    EXPECT_EQ(Param(159), "2") << c.name;
  }
}

// NUMCDL ends up in M_INTERPARAM under number 0 and leaves no trace in the console text, unlike
// the codes of the table.
TEST_F(SysParam, NumcdlGoesToTheInterfaceParameter) {
  ScopedOutputCapture output;
  ASSERT_EQ(ReviseSystemParameters(Env::Default(), File("NUMCDL=0\r\n")), Status::Ok());
  EXPECT_EQ(target_->QueryValue("SELECT PARAMVALUE FROM M_INTERPARAM WHERE PARAMNUMBER = 0"), "0");
  EXPECT_EQ(output.console().find("NUMCDL"), std::string::npos) << output.console();
}

TEST_F(SysParam, TypesDecideHowTheValueIsWritten) {
  target_->Execute("UPDATE M_SYSPARAM SET PARAMTYPE = 7 WHERE PARAMNUMBER = 3");
  target_->Execute("UPDATE M_SYSPARAM SET PARAMTYPE = 2 WHERE PARAMNUMBER = 4");
  target_->Execute("DELETE FROM M_SYSPARAM WHERE PARAMNUMBER = 5");
  ScopedOutputCapture output;
  // The value is 240 letters plus a blank and a b, which makes a line of 249 characters, still
  // within the 255 a line may have.
  const std::string text = "EECCDL=12\nEAGCDL=" + std::string(300 - 7, 'a').substr(0, 240) + " b\nEAOCDL=1\n";
  ASSERT_EQ(ReviseSystemParameters(Env::Default(), File(text)), Status::Ok());
  EXPECT_EQ(Param(3), "9");
  EXPECT_NE(output.console().find("EECCDL(12): Invalid type: EECCDL 7\n"), std::string::npos) << output.console();
  EXPECT_EQ(Param(4), std::string(240, 'a') + " b");  // text kept as it stands
  // No row for the number: nothing written, counted as skipped.
  EXPECT_NE(output.console().find("EAOCDL(1): No target row."), std::string::npos);
  // With the missing row as the one skipped, the two counted as done include EECCDL, though its
  // type 7 was refused and its value stayed 9.
  EXPECT_NE(output.console().find("Duvodud: 2, Skipped: 1"), std::string::npos) << output.console();
  // Puts back the row deleted above, since later tests share this target.
  target_->Execute("INSERT INTO M_SYSPARAM (SYSPARAMID, PARAMNUMBER, PARAMTYPE, PARAMVALUE) VALUES (6, 5, 1, '0')");
}

TEST_F(SysParam, CommittedWithoutAutoCommitAndUnreadableFileRefused) {
  target_->Connection().SetAutoCommit(false);
  ScopedOutputCapture output;
  ASSERT_EQ(ReviseSystemParameters(Env::Default(), File("PREDBL=0.001\n")), Status::Ok());
  EXPECT_EQ(Param(118), "3");  // seen by another session
  EXPECT_EQ(ReviseSystemParameters(Env::Default(), folder_ + "/missing.sys"), Status::Aborted());
  EXPECT_EQ(ReviseSystemParameters(Env::Default(), folder_), Status::Aborted());  // a folder is no file
  EXPECT_NE(output.console().find("Invalid system parameters file name (" + folder_ + "/missing.sys).\n"),
            std::string::npos);
  // The name is refused before the Revising line is printed.
  EXPECT_EQ(output.console().find("Revising " + folder_ + "/missing.sys"), std::string::npos);
  // The connection belongs to the suite, so its mode must be restored for the tests that follow.
  target_->Connection().SetAutoCommit(true);
}

}  // namespace

}  // namespace duvodu
