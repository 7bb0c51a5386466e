// Element codes: the names by which a person who knows the older product
// finds an old record named in an error text.
#include "ElementCodes.h"

#include <cstdio>
#include <vector>

#include "ColumnText.h"
#include "ConverterWalks.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "OrderRecords.h"
#include "tdd_records.h"

namespace duvodu {

using namespace oldrec;

namespace {

struct NamedType {
  int32_t type;
  const char* name;
};

// Record types named by their type name.
constexpr NamedType kNamedTypes[] = {
    {kDbsys, "DBSYS"}, {kDbbgo, "DBBGO"}, {kDbcdl, "DBCDL"}, {kDbclt, "DBCLT"}, {kDbcnt, "DBCNT"}, {kDbver, "DBVER"},
    {kDbosh, "DBOSH"}, {kDbacc, "DBACC"}, {kDbprm, "DBPRM"}, {kDbrfs, "DBRFS"}, {kDbcps, "DBCPS"}, {kDbaac, "DBAAC"},
    {kDbqrt, "DBQRT"}, {kDbmmt, "DBMMT"}, {kDbart, "DBART"}, {kDblbr, "DBLBR"}, {kDbrrc, "DBRRC"}, {kDbrac, "DBRAC"},
    {kDbpuc, "DBPUC"}, {kDbttc, "DBTTC"}, {kDblst, "DBLST"}, {kDblsp, "DBLSP"}, {kDbbom, "DBBOM"}, {kDbbpc, "DBBPC"},
    {kDbrpl, "DBRPL"}, {kDbbac, "DBBAC"}, {kDbogc, "DBOGC"}, {kDbcmp, "DBCMP"}, {kDbajr, "DBAJR"}, {kDbspc, "DBSPC"},
    {kDbbps, "DBBPS"}, {kDberc, "DBERC"}, {kDbeac, "DBEAC"},
};

// Record types whose own code starts at byte 8.
constexpr int32_t kCodeAt8[] = {kDbcla, kDbajs, kDbhor, kDbrsc, kDbusy, kDbpce, kDbpcd, kDbopn, kDbgrs, kDbcli, kDbcmd};

std::string OrderCodeOf(const OldRecord& order) {
  return ColumnText(order.TextFrom(dbcmd::kCodcmd), std::string::npos);
}

// The order code through a line item's order address; empty when 0.
std::string OrderCodeOfLineItem(const OldRecord& lineItem) {
  const db_address order = lineItem.Addr(dbitm::kCmditm);
  if (order == 0) return std::string();
  return OrderCodeOf(OldRecord::Peek(order));
}

// The formats are the constants above; the code is always an argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
std::string Printf(const char* format, const std::string& code, int a, int b = 0, int c = 0) {
  const int n = std::snprintf(nullptr, 0, format, code.c_str(), a, b, c);
  std::string out(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, code.c_str(), a, b, c);
  out.resize(out.size() - 1);
  return out;
}
#pragma GCC diagnostic pop

}  // namespace

std::string FormatLineItemElementCode(const OldRecord* order, const OldRecord& lineItem) {
  std::string code;
  if (order) {
    code = OrderCodeOf(*order);
  } else {
    if (lineItem.Addr(dbitm::kCmditm) == 0) return std::string();
    code = OrderCodeOfLineItem(lineItem);
  }
  return Printf("%s:%.2d", code, lineItem.I32(dbitm::kLinitm));
}

std::string FormatMoStepElementCode(const OldRecord* order, const OldRecord* lineItem, const OldRecord& step) {
  std::string code;
  int32_t line = 0;
  if (order && lineItem) {
    code = OrderCodeOf(*order);
    line = lineItem->I32(dbitm::kLinitm);
  } else {
    const db_address item = step.Addr(dbbts::kItmbts);
    if (item == 0) return std::string();
    const OldRecord read = OldRecord::Peek(item);
    line = read.I32(dbitm::kLinitm);
    code = OrderCodeOfLineItem(read);
  }
  return Printf("%s:%.2d:%.3d", code, line, step.I32(dbbts::kNumbts));
}

std::string FormatTransactionElementCode(const OldRecord* order, const OldRecord* step, const OldRecord* lineItem,
                                         const OldRecord& transaction) {
  std::string code;
  int32_t line = 0;
  int32_t stepNumber = 0;
  if (order && step && lineItem) {
    code = OrderCodeOf(*order);
    line = lineItem->I32(dbitm::kLinitm);
    stepNumber = step->I32(dbbts::kNumbts);
  } else {
    if (const db_address s = transaction.Addr(dbtrn::kBtstrn)) stepNumber = OldRecord::Peek(s).I32(dbbts::kNumbts);
    if (const db_address li = transaction.Addr(dbtrn::kItmtrn)) {
      const OldRecord read = OldRecord::Peek(li);
      line = read.I32(dbitm::kLinitm);
      code = OrderCodeOfLineItem(read);
    }
  }
  code = RightTrim(code);
  if (!code.empty() && line != 0)
    return Printf("%s:%.2d:%.3d:%.2d", code, line, stepNumber, transaction.I32(dbtrn::kNumtrn));
  if (transaction.I32(dbtrn::kShwtrn) != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", static_cast<int>(transaction.I32(dbtrn::kNumtrn)));
    return text;
  }
  return std::string();
}

namespace {

// The code of the record at the address, which is current.
const char* CodeOfCurrent(std::string& code) {
  const int32_t type = tdd_current_type();
  for (const NamedType& named : kNamedTypes)
    if (named.type == type) return named.name;
  const OldRecord record = OldRecord::ReadCurrent(type);
  for (int32_t t : kCodeAt8)
    if (t == type) return (code = record.TextFrom(kCode)).c_str();
  switch (type) {
    case kDbucl:
      code = record.TextFrom(dbucl::kCoducl);
      break;
    case kDbunt:
      code = record.TextFrom(dbunt::kCodunt);
      break;
    case kDbsec:
      code = std::string(1, static_cast<char>(record.U8(dbsec::kCodsec)));
      break;
    case kDbtrn:
      code = FormatTransactionElementCode(nullptr, nullptr, nullptr, record);
      break;
    case kDbitm:
      code = FormatLineItemElementCode(nullptr, record);
      break;
    case kDbbts:
      code = FormatMoStepElementCode(nullptr, nullptr, record);
      break;
    case kDbebt: {
      if (!tdd_find_owner_required(kSetStepWorkTeams)) return nullptr;
      code = FormatMoStepElementCode(nullptr, nullptr, OldRecord::ReadCurrent(kDbbts));
      break;
    }
    default:
      return nullptr;
  }
  return code.c_str();
}

}  // namespace

const char* GetElementCode(db_address address) {
  static std::string code;
  const db_address saved = CurrentAddress();
  if (address == 0 || tdd_set_current_dba(address) != 0) {
    RestoreCurrent(saved);
    return nullptr;
  }
  const char* named = CodeOfCurrent(code);
  RestoreCurrent(saved);
  return named;
}

void AppendElementCode(std::string& text, db_address address) {
  if (address == 0) return;
  const char* code = GetElementCode(address);
  if (code)
    text += std::string(" \r\n\r\nUlv_4 elem. code: ") + code + "\r\n";
  else
    text += "\r\n\r\nNo Ulv IV code available\r\n";
}

}  // namespace duvodu
