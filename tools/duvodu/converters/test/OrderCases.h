// What the tests of steps 18 to 23 add to the converter fixture: the old
// records of their cases, the master ids that steps 6 to 17 would have given
// (seeded straight into the id map), a working folder for the import files,
// and the import files' fixed lines.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ConverterFixture.h"
#include "ConverterFrame.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "ItemConv.h"
#include "KvErrorOf.h"
#include "OldRecord.h"
#include "StepRuns.h"
#include "UomTable.h"

namespace duvodu {

namespace duvodutest {

// Units, items (stock unit "box"), a process with one list of two blocks, and
// a type-2 component of I-SUB on the first block.
inline const char* kMasterPython = R"(
od = describe.od
D = dict(cre=od("2024-01-15 09:00"), mod=od("2024-02-01 10:30"))
HEAD, MEMBER, SPECIFIC = 1 << 19, 1 << 18, 1 << 20
db.add("CLT", "clt", {20002: "sys"}, cod="Ref-X")
db.add("UCL", "uc", cod="COUNT")
db.add("USY", "us", {20023: "uc"}, cod="UNITS", des="Pieces", mul=1.0, **D)
db.add("UNT", "u_ea", {20024: "us"}, cod="ea", mul=1.0)
db.add("UNT", "u_box", {20024: "us"}, cod="box", mul=1.0)
for rid, cod in (("i_a", "I-A"), ("i_sub", "I-SUB")):
    db.add("PCE", rid, cod=cod, des=cod, typ=0, **D)
    db.add("PUC", None, {20027: rid, 20026: "u_box"}, typ=1, mul=0.0)
    db.add("PUC", None, {20027: rid, 20026: "u_box"}, typ=0, mul=1.0)
db.add("PCD", "p1", {20034: "i_a"}, cod="P1", des="Route", mul=1.0, **D)
db.add("LST", "l1", {20046: "p1"}, typ=0)
db.add("OPN", "op", cod="OP", des="Op", **D)
db.add("BOM", "b1", {20045: "l1", 20037: "op"}, mul=1.0, typ=0)
db.add("BOM", "b2", {20045: "l1", 20037: "op"}, mul=1.0, typ=0)
db.add("BPC", "cp", {20042: "b1", 20039: "i_sub"}, qty=1.0, typ=2)

def order(rid, code, typ, cli, sta, std=0, **kw):
    db.add("CMD", rid, {20057: cli}, cod=code, typ=typ, sta=sta, std=std, **kw, **D)

def line(rid, order_, lin, sta, item="i_a", unit="u_ea", proc=None, parent=None, **kw):
    owners = {20059: order_, 20060: item}
    if unit:
        owners[20026] = unit
    if proc:
        owners[20061] = proc
    if parent:
        owners[20062] = parent
    db.add("ITM", rid, owners, lin=lin, sta=sta, **kw, **D)

def step(rid, item, num, block, sta, flg=0, **kw):
    db.add("BTS", rid, {20063: item, 20064: block}, num=num, sta=sta, flg=flg, **kw, **D)
)";

// The cases of the suite over the master data.
inline const char* kOrdersPython = R"(
db.add("CLI", "k_x", cod="X", nom="Ex Ltd", ctc="A. Person", ttl="T" * 34, typ=3,
       note="Partner note", adr="0123456789" * 200, **D)
db.add("CLI", "k_ref", cod="REF-X", nom="Reference", typ=3, adr="Head office", **D)
db.add("CLI", "k_four", cod="FOUR", nom="Four", typ=4, note="never used", **D)
db.add("CLI", "k_sup", cod="S", nom="Supplier", typ=2, adr="Dock 5", **D)

order("o_a", "A100", 0, "k_x", 6, od("2024-03-01 08:00"), rqd=od("2024-03-20 00:00"), note="Rush")
order("o_co3", "CO-3", 0, "k_x", 3)
order("o_co17t", "CO-17T", 0, "k_x", 17)
order("o_co17n", "CO-17N", 0, "k_x", 17)
order("o_po10t", "PO-10T", 1, "k_sup", 10)
order("o_po4", "PO-4", 1, "k_sup", 4)
order("o_odd", "ODD-7", 7, "k_x", 6)
order("o_refpo6", "PO-REF6", 1, "k_ref", 6)
order("o_refpo10", "PO-REF10", 1, "k_ref", 10)
order("o_empty", "CO-EMPTY", 0, "k_x", 6)
order("o_long", "L" * 55, 2, "k_x", 6)

line("la0", "o_a", 9, 0)
line("la1", "o_a", 1, 2, qty=7.0, rqd=0, cfd=od("2024-04-01 00:00"))
line("la2", "o_po4", 2, 4, des="Tube", qty=10.0, rcv=4.0, pxu=3.5)
line("la3", "o_a", 3, 6, proc="p1", knd=0, des="With MO", qty=5.0, tpr=5.0, pxu=400.0, pri=3,
     note="CO line note", psd=od("2024-03-10 08:00"), cfd=od("2024-03-18 00:00"))
line("la4", "o_a", 4, 7, unit=None, knd=0, des="No unit", qty=2.0)
line("la5", "o_a", 5, 6, proc="p1", knd=2, des="Stock", qty=2.0, tpr=2.0, note="MO note")
line("la6", "o_a", 6, 6, knd=2, des="No process", qty=1.0, tpr=1.0)
line("la7", "o_a", 7, 6, item="i_sub", proc="p1", parent="la3", knd=3, qty=5.0, tpr=5.0)
line("lt1", "o_co3", 1, 7)
line("lt2", "o_co17t", 1, 17, proc="p1")
line("lt3", "o_co17n", 1, 17)
line("lt4", "o_po10t", 1, 10)
line("lt5", "o_po4", 1, 4)
line("lt6", "o_odd", 1, 2, qty=1.0)
line("lt6b", "o_odd", 2, 4, qty=1.0)
line("lt7", "o_refpo6", 1, 4)
line("lt8", "o_refpo10", 1, 10)
line("lt9", "o_long", 1, 6, proc="p1", qty=1.0, tpr=1.0)

step("s1", "la3", 10, "b1", 6, HEAD)
step("s2", "la3", 20, "b2", 8, MEMBER, mul=3e-11, tot=5.0)
step("s3", "la3", 30, "b2", 9, MEMBER)
db.add("BPS", "k12", {20067: "s2", 20068: "s1"})
db.add("BPS", "k23", {20067: "s3", 20068: "s2"})
step("s5", "la5", 10, "b1", 6)
step("s6", "la6", 10, "b1", 6)
step("s7", "la7", 10, "b1", 6, SPECIFIC)
step("s8", "lt2", 10, "b1", 6)
step("s9", "lt4", 10, "b1", 6)
step("s10", "lt9", 10, "b1", 6)
db.add("TRN", "t6", {20028: "i_a", 20030: "s8"}, num=1, typ=6, qty=1.0, dat=od("2024-03-05 00:00"), **D)
db.add("TRN", "t6n", {20028: "i_a", 20029: "lt3"}, num=2, typ=6, qty=1.0, dat=od("2024-03-05 00:00"), **D)
db.add("TRN", "t4", {20028: "i_a", 20030: "s9"}, num=3, typ=4, qty=1.0, dat=od("2024-03-05 00:00"), **D)
db.add("TRN", "t3a", {20028: "i_a", 20029: "la3"}, num=4, typ=3, qty=9.0, dat=od("2024-03-05 00:00"), **D)
db.add("TRN", "t5a", {20028: "i_a", 20029: "la3"}, num=5, typ=5, qty=2.5, dat=od("2024-03-05 00:00"), **D)
db.add("TRN", "t5b", {20028: "i_a", 20029: "la3"}, num=6, typ=5, qty=4.0, dat=od("2024-03-05 00:00"), **D)
)";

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

// Steps 18 to 23 in their order; the text of the exception that ended them,
// kNoError when they all ran.
inline std::string RunOrderSteps() {
  return ErrorOf([] {
    RunStep(18);
    RunStep(19);
    RunStep(20);
    RunStep(21);
    RunStep(22);
    RunStep(23);
  });
}

}  // namespace duvodutest

}  // namespace duvodu
