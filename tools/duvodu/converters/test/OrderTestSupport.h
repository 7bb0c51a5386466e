// Helpers of the tests of steps 18 to 23: a working folder of their own, the
// master ids the steps look up (units, items, processes, blocks) seeded
// straight into the id map, and old records found by their values.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterWalks.h"
#include "IdHashTable.h"
#include "ItemConv.h"
#include "OldRecord.h"
#include "UomTable.h"
#include "tdd_records.h"

namespace ordertest {

// Makes a temporary folder the working directory while it lives.
class ScopedWorkDir {
 public:
  ScopedWorkDir() {
    char tmpl[] = "/tmp/xxXXXXXX";
    folder_ = mkdtemp(tmpl) ? tmpl : "";
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  ~ScopedWorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Folder() const { return folder_; }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder_ + "/" + name); }

 private:
  std::string folder_;
  std::filesystem::path previous_;
};

// The first record of the type the predicate accepts; 0 when none.
inline db_address FindOld(int32_t type, const std::function<bool(const OldRecord&)>& accept) {
  db_address found = 0;
  ForEachRecord(type, [&](OldRecord& r) {
    if (found == 0 && accept(r)) found = r.Address();
  });
  return found;
}

// Ids first, first + 1, ... of the kind for every record of the type, in
// slot order; returns the next id.
inline int32_t SeedIds(int32_t recordType, IdKind kind, int32_t first) {
  ForEachRecord(recordType, [&](OldRecord& r) { AddPendingId(r.Address(), SQLId(first++), kind); });
  return first;
}

// What steps 6 to 17 leave for the order steps, in a fresh run: units (one class, factor 1),
// items with their unit conversions, processes, and blocks with their
// operations (the block's id and its operation's).
inline void SeedMasterIds() {
  using oldrec::kDbbom, oldrec::kDbpcd, oldrec::kDbpce, oldrec::kDbunt;
  int32_t unit = 1;
  ForEachRecord(kDbunt, [&](OldRecord& r) {
    AddUomTableEntry(duvodutest::CurrentTestRun().UnitTables(), SQLId(1), SQLId(unit), 1.0, 1.0);
    AddPendingId(r.Address(), SQLId(unit++), IdKind::kPrimary);
  });
  SortUomTable(duvodutest::CurrentTestRun().UnitTables());
  duvodutest::CurrentTestRun().UnitTables().defaultUomId = SQLId(1);
  SeedIds(kDbpce, IdKind::kPrimary, 1);
  SeedIds(kDbpcd, IdKind::kPrimary, 1);
  SeedIds(kDbbom, IdKind::kOperationBlock, 1);
  SeedIds(kDbbom, IdKind::kBlockOperation, 101);
  MovePendingIds();
  ForEachRecord(
      kDbpce, [&](OldRecord& r) { BuildItemConv(duvodutest::CurrentTestRun().UnitTables()).oldAddress = r.Address(); });
  SortItemConv(duvodutest::CurrentTestRun().UnitTables());
}

// Line 1 of an import file carries the time of the run.
inline std::string MaskFirstLine(const std::string& file) {
  const size_t end = file.find("\r\n");
  return end == std::string::npos ? file : "<line 1>" + file.substr(end);
}

// The header lines of an import file after its masked line 1.
inline std::string ImportFileHeader(bool coLineItems, bool started) {
  const std::string kind = started ? "Started" : "To Do";
  return std::string("<line 1>\r\n") +
         (coLineItems ? ";Importing this file will create COLineItems and MOs linked to >"
                      : ";Importing this file will create MOs linked to >") +
         kind + "< (ULVAR) LineItems\r\n" +
         (started ? ";See documentation for steps to perform after running TNImport\r\n" : "") +
         "[config]\r\nDateFormat=%Y-%m-%d %H:%M:%S\r\n[format]\r\n" +
         (coLineItems ? "COLineItemDef=COLineItem:COHeaderID, ItemID, UOMID, LineNumber, TotalQty, DeliveredQty, "
                        "ToDeliverQty, RequestedDate, ConfirmedDate, COLineItemStatus, SalesPrice, Priority, MTO, "
                        "Description\r\n"
                      : "MODef=MO:Code, ProcessID, ItemID, UOMID, ToProcessQty, PlannedStartDate, PlannedEndDate, "
                        "ModifiableByRcm, Description\r\n") +
         "[data]\r\n";
}

}  // namespace ordertest
