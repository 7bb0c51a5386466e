// The unit and item conversion tables' resume files: written atomically at
// the save points, read back whole and checked on resume.
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ConversionLog.h"
#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "ItemConv.h"
#include "ItemConvState.h"
#include "ResumeSet.h"
#include "ResumeFileNames.h"
#include "SQLBatch.h"
#include "SQLSelect.h"
#include "UomResumeFiles.h"
#include "UomTable.h"
#include "UomTableState.h"

namespace {

// The unit codes, for messages naming a unit after a reload.
void ReloadUomCodes() {
  SQLId id;
  char code[51] = {};
  SQLArraySelect select;
  select.BindId("M_UOM.UOMID", &id);
  select.BindString("M_UOM.CODE", code, sizeof code);
  select.AddTable("M_UOM");
  select.Execute();
  while (select.Fetch()) RememberUomCode(id, code);
}

// The run's reload after step 6 or 7, with its messages.
bool Reload(const char* loading, FileResult (*read)(), const char* error) {
  RegisterUomResumeFiles();
  LogMessage("%s", loading);
  if (read() != FileResult::Read) {
    LogMessage("%s", error);
    return false;
  }
  LogMessage("Done.\n\n");
  return true;
}

}  // namespace

void ForgetUomResumeFilesForTest() { ConversionRun::Current().Resume().uomWritersRegistered = false; }

void RegisterUomResumeFiles() {
  bool& registered = ConversionRun::Current().Resume().uomWritersRegistered;
  if (registered) return;
  registered = true;
  RegisterResumeFileWriter({6, resumefiles::kUomTable, [] { return WriteUomTableFile() == FileResult::Written; }});
  RegisterResumeFileWriter({7, resumefiles::kItemConv, [] { return WriteItemConvFile() == FileResult::Written; }});
}

FileResult WriteUomTableFile() {
  std::vector<unsigned char> bytes = EncodeUomTableFile(DefaultUomId(), UomTable());
  return WriteResumeFile(ResumeFilePath(resumefiles::kUomTable), bytes);
}

FileResult ReadUomTableFile() {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeEnv(), ResumeFilePath(resumefiles::kUomTable), bytes)) return FileResult::CannotOpen;
  SQLId defaultUom;
  std::vector<UomTableEntry> table;
  std::string error;
  if (!DecodeUomTableFile(bytes.data(), bytes.size(), defaultUom, table, error)) {
    LogFileOnlyText(std::string("\n") + resumefiles::kUomTable + " refused: " + error + "\n");
    return FileResult::Refused;
  }
  DefaultUomId() = defaultUom;
  ReplaceUomTable(std::move(table));
  ReloadUomCodes();
  return FileResult::Read;
}

FileResult WriteItemConvFile() {
  // A file of entries without their new item ids could never be searched.
  if (!ItemConvSorted()) SortItemConv();
  std::vector<unsigned char> bytes = EncodeItemConvFile(ItemConvList());
  return WriteResumeFile(ResumeFilePath(resumefiles::kItemConv), bytes);
}

FileResult ReadItemConvFile() {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeEnv(), ResumeFilePath(resumefiles::kItemConv), bytes)) return FileResult::CannotOpen;
  std::vector<ItemConvEntry> list;
  std::string error;
  if (!DecodeItemConvFile(bytes.data(), bytes.size(), list, error)) {
    LogFileOnlyText(std::string("\n") + resumefiles::kItemConv + " refused: " + error + "\n");
    return FileResult::Refused;
  }
  ReplaceItemConv(std::move(list));
  return FileResult::Read;
}

bool ReloadUomTable() {
  return Reload("...loading UOM table.  Please wait...", ReadUomTableFile, "\nError! UOM Table not restored.\n\n");
}

bool ReloadItemConv() {
  return Reload("\n...loading item conversion table.  Please wait...", ReadItemConvFile,
                "\nError! Item conversion vector not restored.\n\n");
}
