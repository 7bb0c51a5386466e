#pragma once
// The older product's system parameters file (ulvar.sys): lines CODE=value.
// With /SYS: the known codes go to M_SYSPARAM under the target's numbers,
// NUMCDL to M_INTERPARAM as interface parameter 0.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Status.h"

namespace duvodu {

class Env;

// What the reader takes from the file's bytes, before any database work.
struct SysParamFileText {
  std::map<std::string, std::string> values;  // a repeated code keeps its last value
  std::vector<std::string> numcdlValues;      // every NUMCDL value, in file order
  std::vector<std::string> warnings;          // one per skipped over-long line
};
// Lines end with LF or CR LF; a line longer than 255 characters is skipped
// with a warning naming it. Over raw bytes so that a fuzz target can drive it.
SysParamFileText ParseSysParamText(const char* data, size_t size);

// atol / atoi / atof of the old product: leading blanks, a sign, digits;
// integers saturate at 32 bits.
int32_t ParamValueToLong(const std::string& value);
int32_t ParamValueToInt(const std::string& value);
double ParamValueToDouble(const std::string& value);

class SysParamDuvodur {
 public:
  SysParamDuvodur();

  // The error of the read, after "Invalid system parameters file name (%s).",
  // when the file cannot be read. Writes NUMCDL at once.
  Status ReadFile(Env& files, const std::string& fileName);
  // Writes the values read, in code order, then parameter 159 := 2.
  void Duvodu();

  // Code -> target parameter number (89 rows, a later row winning).
  const std::map<std::string, int32_t>& CodeTable() const { return codes_; }
  const std::map<std::string, std::string>& FileValues() const { return values_; }
  int32_t Revised() const { return revised_; }
  int32_t Skipped() const { return skipped_; }

 private:
  std::map<std::string, int32_t> codes_;
  std::map<std::string, std::string> values_;
  int32_t revised_ = 0;
  int32_t skipped_ = 0;
};

// The whole system-parameter phase of a run given /SYS:file: reads the file
// (Aborted on an unreadable one: the run ends with 255), prints "Revising
// <file> ...", writes the values inside a transaction that commits (also
// under /NOAUTOCOMMIT) and prints "Done.".
Status ReviseSystemParameters(Env& files, const std::string& fileName);

}  // namespace duvodu
