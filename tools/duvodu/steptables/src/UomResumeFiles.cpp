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

namespace duvodu {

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
Status Reload(UomTables& units, const char* loading, Status (*read)(UomTables&), const char* error) {
  RegisterUomResumeFiles(units);
  LogMessage("%s", loading);
  if (!read(units).IsOk()) {
    LogMessage("%s", error);
    return Status::Aborted();
  }
  LogMessage("Done.\n\n");
  return Status::Ok();
}

// A file whose bytes are not one of its kind: named in the log file.
Status Refused(const char* fileName, Status decoded) {
  LogFileOnlyText(std::string("\n") + fileName + " refused: " + decoded.Message() + "\n");
  return decoded;
}

}  // namespace

void RegisterUomResumeFiles(UomTables& units) {
  if (units.writersRegistered) return;
  units.writersRegistered = true;
  RegisterResumeFileWriter({6, resumefiles::kUomTable, [&units] { return WriteUomTableFile(units); }});
  RegisterResumeFileWriter({7, resumefiles::kItemConv, [&units] { return WriteItemConvFile(units); }});
}

Status WriteUomTableFile(UomTables& units) {
  std::vector<unsigned char> bytes = EncodeUomTableFile(units.defaultUomId, UomTable(units));
  return WriteResumeFile(ResumeFilePath(resumefiles::kUomTable), bytes);
}

Status ReadUomTableFile(UomTables& units) {
  std::vector<unsigned char> bytes;
  if (Status read = ReadWholeFile(ResumeEnv(), ResumeFilePath(resumefiles::kUomTable), bytes); !read.IsOk())
    return read;
  SQLId defaultUom;
  std::vector<UomTableEntry> table;
  if (Status decoded = DecodeUomTableFile(bytes.data(), bytes.size(), defaultUom, table); !decoded.IsOk())
    return Refused(resumefiles::kUomTable, decoded);
  units.defaultUomId = defaultUom;
  ReplaceUomTable(units, std::move(table));
  ReloadUomCodes(units);
  return Status::Ok();
}

Status WriteItemConvFile(UomTables& units) {
  // A file of entries without their new item ids could never be searched.
  if (!ItemConvSorted(units)) SortItemConv(units);
  std::vector<unsigned char> bytes = EncodeItemConvFile(ItemConvList(units));
  return WriteResumeFile(ResumeFilePath(resumefiles::kItemConv), bytes);
}

Status ReadItemConvFile(UomTables& units) {
  std::vector<unsigned char> bytes;
  if (Status read = ReadWholeFile(ResumeEnv(), ResumeFilePath(resumefiles::kItemConv), bytes); !read.IsOk())
    return read;
  std::vector<ItemConvEntry> list;
  if (Status decoded = DecodeItemConvFile(bytes.data(), bytes.size(), list); !decoded.IsOk())
    return Refused(resumefiles::kItemConv, decoded);
  ReplaceItemConv(units, std::move(list));
  return Status::Ok();
}

Status ReloadUomTable(UomTables& units) {
  return Reload(units, "...loading UOM table.  Please wait...", ReadUomTableFile,
                "\nError! UOM Table not restored.\n\n");
}

Status ReloadItemConv(UomTables& units) {
  return Reload(units, "\n...loading item conversion table.  Please wait...", ReadItemConvFile,
                "\nError! Item conversion vector not restored.\n\n");
}

}  // namespace duvodu
