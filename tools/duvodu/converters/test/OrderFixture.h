// The old database of the order steps' tests and the run over it: master
// data whose ids are seeded, partners, orders, line items, MO steps and
// links, each there for a case of the tests.
#pragma once

#include <memory>
#include <string>

#include "ExecPoint.h"
#include "TestRun.h"
#include "IdHashTable.h"
#include "Notes.h"
#include "OldDb.h"
#include "OrderTestSupport.h"
#include "SequenceTable.h"
#include "StepRuns.h"
#include "TargetTables.h"
#include "TestTarget.h"
#include "AltRouting.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "KvErrorOf.h"
#include "LineItems.h"
#include "MoSteps.h"
#include "PartnersAndOrders.h"

namespace ordertest {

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

// A fresh run over an open old database: target counters at 1, an empty id
// map with the master ids, no alternate-routing list yet, resume files in a
// folder of their own.
class OrderRun {
 public:
  OrderRun() {
    char tmpl[] = "/tmp/xxXXXXXX";
    resumeDir_ = mkdtemp(tmpl) ? tmpl : "/tmp";
    SetResumeFileDir(resumeDir_ + "/");
    BuildTargetTableList();
    target_ = std::make_unique<duvodutest::TestTarget>();
    InitSequenceTable(duvodutest::CurrentTestRun(), TargetTableList());
    CreateIdHashTable();
    ResetAltRoutingList(duvodutest::CurrentTestRun().AltRouting());
    SeedMasterIds();
  }
  ~OrderRun() {
    ResetNotes(duvodutest::CurrentTestRun());  // before the target's connection
    std::error_code ignored;
    std::filesystem::remove_all(resumeDir_, ignored);
  }
  duvodutest::TestTarget& Target() { return *target_; }

 private:
  duvodutest::TestRun run_;  // first: what the run sets is its
  std::string resumeDir_;
  std::unique_ptr<duvodutest::TestTarget> target_;
};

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

}  // namespace ordertest
