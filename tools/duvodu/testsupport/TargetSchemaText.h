#pragma once
// The target schema as schema/target/schema.txt describes it:
// tables, their columns and kinds, primary keys, declared foreign keys and
// unique indexes. The test support reads targets through it.
#include <string>
#include <vector>

namespace duvodu {

namespace duvodutest {

struct SchemaColumn {
  std::string name;
  std::string kind;  // ID, INT, DBL, DATE, TXT(n), NUM(n)
};

struct SchemaForeignKey {
  std::string column;
  std::string parentTable;
  std::string parentColumn;
};

struct SchemaTable {
  std::string name;
  bool target = false;  // a table the conversion fills
  std::vector<SchemaColumn> columns;
  std::vector<std::string> primary;
  std::vector<SchemaForeignKey> foreign;
  std::vector<std::vector<std::string>> uniqueIndexes;

  const SchemaColumn* Column(const std::string& column) const;
};

struct SchemaText {
  std::vector<SchemaTable> tables;

  const SchemaTable* Table(const std::string& table) const;
  // The file's text parsed; throws std::runtime_error naming the line.
  static SchemaText Parse(const std::string& text);
  // The project's schema.txt.
  static const SchemaText& Project();
};

}  // namespace duvodutest

}  // namespace duvodu
