// The unit table: sorted by unit id, searched by bisection, the source of
// every conversion factor; and its resume file's bytes.
#include "UomTable.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "ConversionError.h"
#include "ConverterIds.h"
#include "IdMap.h"
#include "UomTables.h"
#include "ResumeIds.h"
#include "UomTableState.h"

namespace duvodu {

namespace {

// Sorting and searching share this order; if they differed, the bisection would miss units that
// are in the table.
bool ById(const UomTableEntry& a, const UomTableEntry& b) { return a.uomId.value < b.uomId.value; }

// Unit 12 with the code KG reads "KG (UOMID 12)", without a known code "(UOMID 12)", and a null id
// "(UOMID -1)".
std::string UomName(UomTables& units, const SQLId& id) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d", id.IsNull() ? -1 : id.value);
  const std::map<int32_t, std::string>& codes = units.codes;
  auto it = codes.find(id.value);
  if (it == codes.end() || id.IsNull()) return std::string("(UOMID ") + buf + ")";
  return it->second + " (UOMID " + buf + ")";
}

constexpr size_t kDefaultIdBytes = 8;
// Two ids and two doubles of 8 bytes each, at offsets 0, 8, 16 and 24.
constexpr size_t kEntryBytes = 32;

}  // namespace

// The default unit stands in only when the id comes out as -1 and useDefault is set; without
// useDefault the caller gets that id back and has to deal with it.
SQLId OwnerIdOrDefaultUom(const UomTables& units, int32_t set, bool useDefault) {
  SQLId id;
  if (const db_address owner = OwnerAddr(set)) id = LookupNewId(*units.ids, owner, IdKind::kPrimary);
  if (id.value == -1 && useDefault) return units.defaultUomId;
  return id;
}

// Appends without regard to order, so SortUomTable must run before the next search.
void AddUomTableEntry(UomTables& units, SQLId classId, SQLId uomId, double systemMultiplier, double uomMultiplier) {
  units.table.push_back(UomTableEntry{classId, uomId, systemMultiplier, uomMultiplier});
}

// Stable, so of several entries with one unit id the first added stays in front, and that is the
// one a search returns.
void SortUomTable(UomTables& units) { std::stable_sort(units.table.begin(), units.table.end(), ById); }

void ClearUomTable(UomTables& units) {
  units.table.clear();
  units.table.shrink_to_fit();
  units.codes.clear();
}

const std::vector<UomTableEntry>& UomTable(UomTables& units) { return units.table; }

void RememberUomCode(UomTables& units, SQLId uomId, const std::string& code) {
  if (!uomId.IsNull()) units.codes[uomId.value] = code;
}

// Gives an entry or raises, so callers need no check. The reference points into the table and ends
// with the next change to it.
const UomTableEntry& FindUomTableEntry(UomTables& units, SQLId uomId) {
  if (!uomId.IsNull()) {
    UomTableEntry probe;
    probe.uomId = uomId;
    const std::vector<UomTableEntry>& table = units.table;
    auto it = std::lower_bound(table.begin(), table.end(), probe, ById);
    if (it != table.end() && !it->uomId.IsNull() && it->uomId.value == uomId.value) return *it;
  }
  RaiseConversionError("Unit of measure " + UomName(units, uomId) +
                       " is not in the unit table. Source database may be corrupted.");
}

SQLId UomClassId(UomTables& units, SQLId uomId) { return FindUomTableEntry(units, uomId).classId; }

// A quantity in `a` times the factor is the quantity in `b`: multipliers 1 and 12 for `a` against
// 1 and 3 for `b` give 12 / 3 = 4. The classes of the two units are not compared.
double UomConversionFactor(UomTables& units, SQLId a, SQLId b) {
  const UomTableEntry& ea = FindUomTableEntry(units, a);
  const UomTableEntry& eb = FindUomTableEntry(units, b);
  double fb = eb.systemMultiplier * eb.uomMultiplier;
  // Only the divisor is tested; a product of 0 for `a` simply gives the factor 0.
  if (fb == 0.0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, " has a multiplier of 0 (system %g, unit %g): no quantity converts into it.",
                  eb.systemMultiplier, eb.uomMultiplier);
    RaiseConversionError("Unit of measure " + UomName(units, b) + buf + " Source database may be corrupted.");
  }
  return ea.systemMultiplier * ea.uomMultiplier / fb;
}

// Entries are written in the order given, and DecodeUomTableFile refuses a descending unit id, so
// the table must be sorted first.
std::vector<unsigned char> EncodeUomTableFile(SQLId defaultUomId, const std::vector<UomTableEntry>& table) {
  using namespace resumebytes;
  std::vector<unsigned char> out;
  out.reserve(kDefaultIdBytes + kEntryBytes * table.size());
  PutId(out, defaultUomId);
  for (const UomTableEntry& e : table) {
    PutId(out, e.classId);
    PutId(out, e.uomId);
    PutLE64Double(out, e.systemMultiplier);
    PutLE64Double(out, e.uomMultiplier);
  }
  return out;
}

Status DecodeUomTableFile(const unsigned char* data, size_t size, SQLId& defaultUomId,
                          std::vector<UomTableEntry>& table) {
  using namespace resumebytes;
  table.clear();
  // The lower bound comes first because the unsigned subtraction would wrap for fewer than 8
  // bytes. A size of 72 means two entries, 8 an empty table, and 70 is refused.
  if (size < kDefaultIdBytes || (size - kDefaultIdBytes) % kEntryBytes != 0)
    return Status::Corruption("size " + std::to_string(size) + " is not 8 + 32 x entries");
  defaultUomId = GetId(data);
  size_t count = (size - kDefaultIdBytes) / kEntryBytes;
  table.reserve(count);
  const unsigned char* p = data + kDefaultIdBytes;
  for (size_t i = 0; i < count; ++i, p += kEntryBytes) {
    UomTableEntry e{GetId(p), GetId(p + 8), GetLE64Double(p + 16), GetLE64Double(p + 24)};
    // Equal neighbours pass, only a step down is refused. By then defaultUomId is already set, so
    // a caller may use it only when the status is Ok.
    if (!table.empty() && e.uomId.value < table.back().uomId.value) {
      table.clear();
      return Status::Corruption("entry " + std::to_string(i) + " is out of unit id order");
    }
    table.push_back(e);
  }
  return Status::Ok();
}

// Takes the entries as already sorted. The codes go with the old table, so ReadUomTableFile
// reloads them after this call, not before.
void ReplaceUomTable(UomTables& units, std::vector<UomTableEntry> table) {
  units.table = std::move(table);
  units.codes.clear();
}

}  // namespace duvodu
