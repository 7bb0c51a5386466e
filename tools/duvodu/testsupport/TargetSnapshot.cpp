#include "TargetSnapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "MainFileQuery.h"
#include "RunDate.h"
#include "TargetSchemaText.h"

namespace duvodu {

namespace duvodutest {

namespace {

// Deeper than the longest chain of references of the schema that ends in
// rows without a natural key.
constexpr int kReferenceDepth = 12;

bool IsIdKind(const SchemaColumn& c) { return c.kind == "ID"; }

// The single id column of a table's primary key, or "".
std::string KeyColumn(const SchemaTable& t) {
  if (t.primary.size() != 1) return "";
  const SchemaColumn* c = t.Column(t.primary[0]);
  return c && IsIdKind(*c) ? c->name : "";
}

// Reference columns the schema declares no foreign key for, named after
// neither a key nor another table's declared reference.
const std::map<std::string, std::string> kUndeclaredReferences = {
    {"ALTMOSPREDID", "M_ALTMOSTEP"},
    {"ALTMOSSUCCID", "M_ALTMOSTEP"},
    {"MOSTEPGROUPPREDID", "M_MOSTEPGROUP"},
    {"MOSTEPGROUPSUCCID", "M_MOSTEPGROUP"},
};

// The table an id column names: its declared foreign key; else the parent of
// a declared foreign key of the same column name elsewhere; else the table
// whose key has that name; else the list above. "" when none.
std::string ReferencedTable(const SchemaText& schema, const SchemaTable& table, const std::string& column) {
  for (const SchemaForeignKey& f : table.foreign)
    if (f.column == column) return f.parentTable;
  for (const SchemaTable& t : schema.tables)
    for (const SchemaForeignKey& f : t.foreign)
      if (f.column == column) return f.parentTable;
  for (const SchemaTable& t : schema.tables)
    if (KeyColumn(t) == column) return t.name;
  const auto known = kUndeclaredReferences.find(column);
  return known == kUndeclaredReferences.end() ? "" : known->second;
}

uint64_t Hash(const std::string& text, uint64_t seed = 1469598103934665603ull) {
  uint64_t h = seed;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\' || c == '\'')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "'";
}

struct TableRows {
  const SchemaTable* table = nullptr;
  std::string key;                               // key column, or ""
  std::vector<std::string> naturalKey;           // a unique index of non-id columns, or empty
  std::vector<int> columnRef;                    // per column: index of the referenced TableRows, -1 none
  std::vector<std::vector<std::string>> values;  // per row, per column: the value's text
  std::vector<std::vector<bool>> isNull;
  std::unordered_map<std::string, size_t> byKey;  // key value -> row
  std::vector<std::string> identity;              // per row, once known
  std::vector<uint64_t> label;
  std::vector<bool> fixedLabel;  // a natural key names the row
};

using Tables = std::vector<TableRows>;

// The first unique index of the table made of data columns only, or empty.
std::vector<std::string> NaturalKeyOf(const SchemaTable& table) {
  for (const auto& unique : table.uniqueIndexes) {
    const bool dataOnly = std::all_of(unique.begin(), unique.end(), [&](const std::string& c) {
      const SchemaColumn* column = table.Column(c);
      return column && !IsIdKind(*column);
    });
    if (dataOnly) return unique;
  }
  return {};
}

// A table's keys and the table each of its reference columns names; no rows.
TableRows DescribeTable(const SchemaText& schema, const SchemaTable& table,
                        const std::map<std::string, int>& tableIndex) {
  TableRows t;
  t.table = &table;
  t.key = KeyColumn(table);
  t.naturalKey = NaturalKeyOf(table);
  for (const SchemaColumn& c : table.columns) {
    int ref = -1;
    if (IsIdKind(c) && c.name != t.key) {
      const auto parent = tableIndex.find(ReferencedTable(schema, table, c.name));
      if (parent != tableIndex.end()) ref = parent->second;
    }
    t.columnRef.push_back(ref);
  }
  return t;
}

struct Cell {
  std::string text;
  bool isNull;
};

// A value as the snapshot writes it: ignored columns as "*", current dates as
// "now", texts quoted.
Cell CellOf(const SchemaTable& table, const SchemaColumn& column, const std::optional<std::string>& value,
            const SnapshotOptions& options) {
  const bool isNull = !value || (options.emptyTextIsNull && value->empty());
  if (options.ignoredColumns.count(table.name + "." + column.name)) return {"*", false};
  if (isNull) return {"NULL", true};
  if (column.kind == "DATE") return {IsCurrentDate(*value, options.nowWindowSeconds) ? "now" : *value, false};
  if (column.kind.rfind("TXT", 0) == 0) return {Quoted(*value), false};
  return {*value, false};
}

void ReadRows(const MainFileReader& target, const SnapshotOptions& options, TableRows& t) {
  const SchemaTable& st = *t.table;
  std::string select;
  for (const SchemaColumn& c : st.columns) select += (select.empty() ? "SELECT " : ", ") + c.name;
  for (const Row& row : target.Query(select + " FROM " + st.name)) {
    std::vector<std::string> values;
    std::vector<bool> nulls;
    for (size_t ci = 0; ci < row.size(); ++ci) {
      Cell cell = CellOf(st, st.columns[ci], row[ci], options);
      values.push_back(std::move(cell.text));
      nulls.push_back(cell.isNull);
    }
    if (!t.key.empty()) {
      for (size_t ci = 0; ci < st.columns.size(); ++ci)
        if (st.columns[ci].name == t.key) t.byKey[values[ci]] = t.values.size();
    }
    t.values.push_back(std::move(values));
    t.isNull.push_back(std::move(nulls));
  }
}

// Every table of the schema with its rows, in the schema's order.
Tables ReadTables(const SchemaText& schema, const MainFileReader& target, const SnapshotOptions& options) {
  std::map<std::string, int> tableIndex;
  for (size_t i = 0; i < schema.tables.size(); ++i) tableIndex[schema.tables[i].name] = static_cast<int>(i);
  Tables tables;
  for (const SchemaTable& st : schema.tables) {
    tables.push_back(DescribeTable(schema, st, tableIndex));
    ReadRows(target, options, tables.back());
  }
  return tables;
}

// The values of a row's natural key, "" when the table has none or one of
// them is NULL.
std::string NaturalKeyText(const TableRows& t, size_t r) {
  const SchemaTable& st = *t.table;
  std::string text;
  bool complete = true;
  for (const std::string& c : t.naturalKey)
    for (size_t ci = 0; ci < st.columns.size(); ++ci)
      if (st.columns[ci].name == c) {
        complete = complete && !t.isNull[r][ci];
        text += (text.empty() ? "" : ",") + t.values[r][ci];
      }
  return complete ? text : "";
}

// Rows a natural key names unambiguously keep it as their identity; the
// others start from a label of their own values.
void StartLabels(TableRows& t) {
  const SchemaTable& st = *t.table;
  std::vector<std::string> natural(t.values.size());
  std::map<std::string, int> seen;
  for (size_t r = 0; r < t.values.size(); ++r) {
    natural[r] = NaturalKeyText(t, r);
    if (!natural[r].empty()) ++seen[natural[r]];
  }
  t.identity.assign(t.values.size(), "");
  t.label.assign(t.values.size(), 0);
  t.fixedLabel.assign(t.values.size(), false);
  for (size_t r = 0; r < t.values.size(); ++r) {
    if (!natural[r].empty() && seen[natural[r]] == 1) {
      t.identity[r] = st.name + "[" + natural[r] + "]";
      t.fixedLabel[r] = true;
      t.label[r] = Hash(t.identity[r]);
      continue;
    }
    std::string content = st.name;
    for (size_t ci = 0; ci < st.columns.size(); ++ci)
      if (!IsIdKind(st.columns[ci])) content += "\t" + t.values[r][ci];
    t.label[r] = Hash(content);
  }
}

// The table a reference of row r names, or nullptr for NULL or a column
// that names no table.
const TableRows* Referenced(const Tables& tables, const TableRows& t, size_t r, size_t ci) {
  if (t.columnRef[ci] < 0 || t.isNull[r][ci]) return nullptr;
  return &tables[static_cast<size_t>(t.columnRef[ci])];
}

// The row of parent whose key is the id, or nullptr.
const size_t* RowWithKey(const TableRows& parent, const std::string& id) {
  const auto row = parent.byKey.find(id);
  return row == parent.byKey.end() ? nullptr : &row->second;
}

// The label of row r once more: mixed with the labels of the rows it names.
uint64_t NextLabel(const Tables& tables, const TableRows& t, size_t r) {
  uint64_t h = t.label[r];
  for (size_t ci = 0; ci < t.columnRef.size(); ++ci) {
    if (t.columnRef[ci] < 0) continue;
    const TableRows* parent = Referenced(tables, t, r, ci);
    uint64_t v = Hash("NULL");
    if (parent) {
      const size_t* row = RowWithKey(*parent, t.values[r][ci]);
      v = row ? parent->label[*row] : Hash("?" + t.values[r][ci]);
    }
    h = Mix(h, v);
  }
  return h;
}

// Follows references a fixed number of rounds deep, so that a row's label
// depends on what it reaches only, not on the rest of the target.
void FollowReferences(Tables& tables) {
  for (int round = 0; round < kReferenceDepth; ++round) {
    std::vector<std::vector<uint64_t>> next(tables.size());
    for (size_t ti = 0; ti < tables.size(); ++ti) {
      const TableRows& t = tables[ti];
      next[ti] = t.label;
      for (size_t r = 0; r < t.values.size(); ++r)
        if (!t.fixedLabel[r]) next[ti][r] = NextLabel(tables, t, r);
    }
    for (size_t ti = 0; ti < tables.size(); ++ti) tables[ti].label = next[ti];
  }
}

// Rows without a natural key are named by their label and their first text.
void NameByLabel(TableRows& t) {
  const SchemaTable& st = *t.table;
  for (size_t r = 0; r < t.values.size(); ++r) {
    if (!t.identity[r].empty()) continue;
    char hex[20];
    std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(t.label[r] >> 16));
    t.identity[r] = st.name + "#" + hex;
    for (size_t ci = 0; ci < st.columns.size(); ++ci)
      if (st.columns[ci].kind.rfind("TXT", 0) == 0 && !t.isNull[r][ci]) {
        t.identity[r] += "(" + t.values[r][ci].substr(0, 24) + ")";
        break;
      }
  }
}

// The identity of the row a reference names: "NULL", or "?TABLE:id" for an
// id no row has.
std::string ReferenceText(const Tables& tables, const TableRows& t, size_t r, size_t ci, bool withIds) {
  const TableRows* parent = Referenced(tables, t, r, ci);
  if (!parent) return "NULL";
  const size_t* row = RowWithKey(*parent, t.values[r][ci]);
  if (!row) return "?" + parent->table->name + ":" + t.values[r][ci];
  return parent->identity[*row] + (withIds ? "#" + t.values[r][ci] : "");
}

std::string RowLine(const Tables& tables, const TableRows& t, size_t r, bool withIds) {
  const SchemaTable& st = *t.table;
  std::string line = st.name + "\t" + (t.key.empty() ? "-" : t.identity[r]);
  for (size_t ci = 0; ci < st.columns.size(); ++ci) {
    const std::string& name = st.columns[ci].name;
    if (name == t.key) {
      if (withIds) line += "#" + t.values[r][ci];
      continue;
    }
    if (t.columnRef[ci] < 0)
      line += "\t" + name + "=" + t.values[r][ci];  // an id column that names no table keeps its number
    else
      line += "\t" + name + "->" + ReferenceText(tables, t, r, ci, withIds);
  }
  return line;
}

}  // namespace

TargetSnapshot TargetSnapshot::Read(const std::string& mainFile, const SnapshotOptions& options) {
  const SchemaText& schema = SchemaText::Project();
  Tables tables = ReadTables(schema, MainFileReader(mainFile), options);
  for (TableRows& t : tables) StartLabels(t);
  FollowReferences(tables);
  for (TableRows& t : tables) NameByLabel(t);

  TargetSnapshot snapshot;
  for (const TableRows& t : tables)
    for (size_t r = 0; r < t.values.size(); ++r) snapshot.lines_.push_back(RowLine(tables, t, r, options.withIds));
  std::sort(snapshot.lines_.begin(), snapshot.lines_.end());
  return snapshot;
}

std::string TargetSnapshot::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

std::string TargetSnapshot::Diff(const TargetSnapshot& other, size_t maxLines) const {
  std::vector<std::string> only;
  std::set_difference(lines_.begin(), lines_.end(), other.lines_.begin(), other.lines_.end(), std::back_inserter(only));
  for (std::string& line : only) line = "- " + line;
  std::vector<std::string> theirs;
  std::set_difference(other.lines_.begin(), other.lines_.end(), lines_.begin(), lines_.end(),
                      std::back_inserter(theirs));
  for (std::string& line : theirs) only.push_back("+ " + line);
  // Keep a table's two sides together.
  std::stable_sort(only.begin(), only.end(),
                   [](const std::string& a, const std::string& b) { return a.substr(2) < b.substr(2); });
  std::string text;
  for (size_t i = 0; i < only.size() && i < maxLines; ++i) text += only[i] + "\n";
  if (only.size() > maxLines) text += "... " + std::to_string(only.size() - maxLines) + " more\n";
  return text;
}

std::vector<std::string> DanglingReferences(const std::string& mainFile) {
  std::vector<std::string> found;
  const MainFileReader target(mainFile);
  for (const SchemaTable& t : SchemaText::Project().tables)
    for (const SchemaForeignKey& f : t.foreign) {
      const std::string sql = "SELECT c." + f.column + " FROM " + t.name + " c WHERE c." + f.column +
                              " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " + f.parentTable + " p WHERE p." +
                              f.parentColumn + " = c." + f.column + ")";
      for (const Row& row : target.Query(sql))
        found.push_back(t.name + "." + f.column + "=" + row[0].value_or("NULL") + ": no " + f.parentTable + "." +
                        f.parentColumn);
    }
  return found;
}

}  // namespace duvodutest

}  // namespace duvodu
