// System parameter conversion: the code table, reading ulvar.sys and
// writing the values to M_SYSPARAM (NUMCDL to M_INTERPARAM).
#include "SysParam.h"

#include <cstdio>

#include "AtomicFile.h"
#include "ConversionLog.h"
#include "Env.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "SQLModify.h"
#include "SQLParamTables.h"
#include "SQLSelect.h"
#include "SQLTransaction.h"

namespace duvodu {

namespace {

constexpr int32_t kPredblNumber = 118;
constexpr int32_t kUacebtNumber = 54;
constexpr int32_t kRevisionNumber = 159;
constexpr int32_t kValueChars = 260;

}  // namespace

// NUMCDL values are written to the database right here, while the others only go into values_ for
// Duvodu to write. The caller therefore needs its transaction open before this call.
Status SysParamDuvodur::ReadFile(Env& files, const std::string& fileName) {
  std::vector<unsigned char> bytes;
  if (Status read = ReadWholeFile(files, fileName, bytes); !read.IsOk()) {
    LogMessage("Invalid system parameters file name (%s).\n", fileName.c_str());
    return read;
  }
  SysParamFileText text = ParseSysParamText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const std::string& warning : text.warnings) LogText(warning);
  for (const std::string& value : text.numcdlValues) SetInterParamLong(0, ConvertOldDate(ParamValueToInt(value)));
  // Reading a further file into the same object replaces the values of keys it repeats and keeps
  // the rest.
  for (auto& [key, value] : text.values) values_[key] = value;
  return Status::Ok();
}

// Writes the collected values to M_SYSPARAM. Both statements are set up once and bound to number,
// type and buffer, so each pass fills these variables before it executes. A key without a code, or
// a code without a target row, is logged and counted as skipped.
void SysParamDuvodur::Duvodu() {
  int32_t number = 0;
  int32_t type = 0;
  char buffer[kValueChars + 1] = {};
  SQLUpdate update;
  update.AddTable("M_SYSPARAM");
  update.SetString("M_SYSPARAM.PARAMVALUE", buffer, kValueChars);
  update.Where().Append("M_SYSPARAM.PARAMNUMBER = ").BindInt(&number);
  SQLSelect select;
  select.BindInt("M_SYSPARAM.PARAMTYPE", &type, 0);
  select.AddTable("M_SYSPARAM");
  select.Where().Append("M_SYSPARAM.PARAMNUMBER = ").BindInt(&number);
  revised_ = skipped_ = 0;

  for (const auto& [key, value] : values_) {
    LogMessage("\n%s(%s): ", key.c_str(), value.c_str());
    auto code = codes_.find(key);
    if (code == codes_.end()) {
      LogMessage("Unmatched.");
      ++skipped_;
      continue;
    }
    number = code->second;
    select.Execute();
    bool found = select.Fetch();
    // The result set is closed before the update runs and before the next pass executes the select
    // again.
    select.CloseResults();
    if (!found) {
      // The select would leave the type undefined and nothing would change.
      LogMessage("No target row.");
      ++skipped_;
      continue;
    }
    if (key == "PREDBL") {
      // The stored number is the length of the text less two: "0.001" has five characters and
      // gives 3.
      int32_t digits = static_cast<int32_t>(value.size()) - 2;
      SetSysParamInt(kPredblNumber, digits);
      LogMessage("%d(%d)", kPredblNumber, digits);
    } else if (key == "UACEBT") {
      // The meaning is turned round: "0" stores 1 and any other number stores 0. Text that does
      // not start with a number parses as 0 and so stores 1.
      int32_t flag = ParamValueToInt(value) == 0 ? 1 : 0;
      SetSysParamInt(kUacebtNumber, flag);
      LogMessage("%d(%d)", kUacebtNumber, flag);
    } else if (type > 5 || type < 0) {
      LogMessage("Invalid type: %s %d\n", key.c_str(), type);
    } else {
      // Types 1, 3 and 5 are stored as a plain 32-bit number, so " 007" becomes "7". Types 0, 2
      // and 4 keep their text, cut to the 260 characters the column binding allows.
      if (type == 1 || type == 3 || type == 5)
        std::snprintf(buffer, sizeof buffer, "%d", ParamValueToLong(value));
      else
        std::snprintf(buffer, sizeof buffer, "%.*s", kValueChars, value.c_str());
      LogMessage("%d(%s)", number, buffer);
      update.Execute();
    }
    ++revised_;
  }
  LogMessage("\tDuvodud: %d, Skipped: %d\n", revised_, skipped_);
  // Set once after the loop, whatever number of values was revised.
  SetSysParamInt(kRevisionNumber, 2);
}

Status ReviseSystemParameters(Env& files, const std::string& fileName) {
  SysParamDuvodur parameters;
  // Opened before ReadFile because that already writes the NUMCDL values. If the read fails, the
  // function returns without reaching CommitNow.
  SQLTransaction scope;
  if (!parameters.ReadFile(files, fileName).IsOk()) return Status::Aborted();
  LogMessage("Revising %s ...\n", fileName.c_str());
  parameters.Duvodu();
  // Committed also under /NOAUTOCOMMIT: /SYSONLY ends the run right after.
  scope.CommitNow();
  LogMessage("Done.\n");
  return Status::Ok();
}

}  // namespace duvodu
