// The unit and item conversion tables' resume files: written atomically at
// the save points, read back whole and checked on resume.
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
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
void ReloadUomCodes(UomTables& units) {
  SQLId id;
  char code[51] = {};
  SQLArraySelect select;
  select.BindId("M_UOM.UOMID", &id);
  select.BindString("M_UOM.CODE", code, sizeof code);
  select.AddTable("M_UOM");
  select.Execute();
  while (select.Fetch()) RememberUomCode(units, id, code);
}

// The run's reload after step 6 or 7, with its messages.
bool Reload(UomTables& units, const char* loading, FileResult (*read)(UomTables&), const char* error) {
  RegisterUomResumeFiles(units);
  LogMessage("%s", loading);
  if (read(units) != FileResult::Read) {
    LogMessage("%s", error);
    return false;
  }
  LogMessage("Done.\n\n");
  return true;
}

}  // namespace

void RegisterUomResumeFiles(UomTables& units) {
  if (units.writersRegistered) return;
  units.writersRegistered = true;
  RegisterResumeFileWriter(
      {6, resumefiles::kUomTable, [&units] { return WriteUomTableFile(units) == FileResult::Written; }});
  RegisterResumeFileWriter(
      {7, resumefiles::kItemConv, [&units] { return WriteItemConvFile(units) == FileResult::Written; }});
}

FileResult WriteUomTableFile(UomTables& units) {
  std::vector<unsigned char> bytes = EncodeUomTableFile(units.defaultUomId, UomTable(units));
  return WriteResumeFile(ResumeFilePath(resumefiles::kUomTable), bytes);
}

FileResult ReadUomTableFile(UomTables& units) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeEnv(), ResumeFilePath(resumefiles::kUomTable), bytes)) return FileResult::CannotOpen;
  SQLId defaultUom;
  std::vector<UomTableEntry> table;
  std::string error;
  if (!DecodeUomTableFile(bytes.data(), bytes.size(), defaultUom, table, error)) {
    LogFileOnlyText(std::string("\n") + resumefiles::kUomTable + " refused: " + error + "\n");
    return FileResult::Refused;
  }
  units.defaultUomId = defaultUom;
  ReplaceUomTable(units, std::move(table));
  ReloadUomCodes(units);
  return FileResult::Read;
}

FileResult WriteItemConvFile(UomTables& units) {
  // A file of entries without their new item ids could never be searched.
  if (!ItemConvSorted(units)) SortItemConv(units);
  std::vector<unsigned char> bytes = EncodeItemConvFile(ItemConvList(units));
  return WriteResumeFile(ResumeFilePath(resumefiles::kItemConv), bytes);
}

FileResult ReadItemConvFile(UomTables& units) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeEnv(), ResumeFilePath(resumefiles::kItemConv), bytes)) return FileResult::CannotOpen;
  std::vector<ItemConvEntry> list;
  std::string error;
  if (!DecodeItemConvFile(bytes.data(), bytes.size(), list, error)) {
    LogFileOnlyText(std::string("\n") + resumefiles::kItemConv + " refused: " + error + "\n");
    return FileResult::Refused;
  }
  ReplaceItemConv(units, std::move(list));
  return FileResult::Read;
}

bool ReloadUomTable(UomTables& units) {
  return Reload(units, "...loading UOM table.  Please wait...", ReadUomTableFile,
                "\nError! UOM Table not restored.\n\n");
}

bool ReloadItemConv(UomTables& units) {
  return Reload(units, "\n...loading item conversion table.  Please wait...", ReadItemConvFile,
                "\nError! Item conversion vector not restored.\n\n");
}
