// The unit and item conversion tables' resume files: written atomically at
// the save points, read back whole and checked on resume.
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ConversionLog.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "ItemConv.h"
#include "ItemConvState.h"
#include "SQLSelect.h"
#include "UomResumeFiles.h"
#include "UomTable.h"
#include "UomTableState.h"

namespace {

// Saves and restores two conversion tables around a run. Registration gives the save points one
// writer per table, which encodes the table in memory and hands the bytes to an atomic write.
// Reading goes the other way: it decodes into locals and replaces the live table only once the
// whole file is accepted. Reads and writes return number codes, separate for the two tables, and
// the callers compare them with the one success value.
const char kUomTableFile[] = "uomtable.bin";
const char kItemConvFile[] = "itemconv.bin";

// Maps the outcome to the caller's own codes: for the unit table Written gives 7, CannotCreate 4
// and WriteFailed 5. A status outside the cases also ends as failed.
int WriteResult(AtomicWriteStatus status, int written, int failed, int notCreated) {
  switch (status) {
    case AtomicWriteStatus::Written:
      return written;
    case AtomicWriteStatus::CannotCreate:
      return notCreated;
    case AtomicWriteStatus::WriteFailed:
      break;
  }
  return failed;
}

// The unit codes, for messages naming a unit after a reload.
void ReloadUomCodes() {
  SQLId id;
  char code[51] = {};
  SQLSelect select;
  select.BindId("M_UOM.UOMID", &id);
  select.BindString("M_UOM.CODE", code, sizeof code);
  select.AddTable("M_UOM");
  select.Execute();
  while (select.Fetch()) RememberUomCode(id, code);
}

// The run's reload after step 6 or 7, with its messages.
bool Reload(const char* loading, int (*read)(), int done, const char* error) {
  // Done before the read, so the writers are hooked in even when the reload fails.
  RegisterUomResumeFiles();
  LogMessage("%s", loading);
  if (read() != done) {
    LogMessage("%s", error);
    return false;
  }
  LogMessage("Done.\n\n");
  return true;
}

}  // namespace

namespace {
bool g_registered = false;
}  // namespace

// Clears only the flag; the next registration then hands over both writers again.
void ForgetUomResumeFilesForTest() { g_registered = false; }

void RegisterUomResumeFiles() {
  if (g_registered) return;
  g_registered = true;
  RegisterResumeFileWriter({6, kUomTableFile, [] { return WriteUomTableFile() == 7; }});
  RegisterResumeFileWriter({7, kItemConvFile, [] { return WriteItemConvFile() == 11; }});
}

int WriteUomTableFile() {
  std::vector<unsigned char> bytes = EncodeUomTableFile(DefaultUomId(), UomTable());
  return WriteResult(AtomicWriteFile(ResumeFilePath(kUomTableFile), bytes), 7, 5, 4);
}

// Returns 6 on success, and 4 for an unreadable file as well as a refused one. Until decoding
// succeeds, the current table and default unit stay untouched.
int ReadUomTableFile() {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeFilePath(kUomTableFile), bytes)) return 4;
  SQLId defaultUom;
  std::vector<UomTableEntry> table;
  std::string error;
  if (!DecodeUomTableFile(bytes.data(), bytes.size(), defaultUom, table, error)) {
    LogFileOnlyText(std::string("\n") + kUomTableFile + " refused: " + error + "\n");
    return 4;
  }
  DefaultUomId() = defaultUom;
  ReplaceUomTable(std::move(table));
  // The encoder gets only the default id and the entries, so the codes come from M_UOM.
  ReloadUomCodes();
  return 6;
}

int WriteItemConvFile() {
  // A file of entries without their new item ids could never be searched.
  if (!ItemConvSorted()) SortItemConv();
  std::vector<unsigned char> bytes = EncodeItemConvFile(ItemConvList());
  return WriteResult(AtomicWriteFile(ResumeFilePath(kItemConvFile), bytes), 11, 9, 8);
}

int ReadItemConvFile() {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(ResumeFilePath(kItemConvFile), bytes)) return 8;
  std::vector<ItemConvEntry> list;
  std::string error;
  if (!DecodeItemConvFile(bytes.data(), bytes.size(), list, error)) {
    LogFileOnlyText(std::string("\n") + kItemConvFile + " refused: " + error + "\n");
    return 8;
  }
  ReplaceItemConv(std::move(list));
  return 10;
}

bool ReloadUomTable() {
  return Reload("...loading UOM table.  Please wait...", ReadUomTableFile, 6, "\nError! UOM Table not restored.\n\n");
}

bool ReloadItemConv() {
  return Reload("\n...loading item conversion table.  Please wait...", ReadItemConvFile, 10,
                "\nError! Item conversion vector not restored.\n\n");
}
