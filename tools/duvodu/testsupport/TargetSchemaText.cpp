/*
 * Parses the schema text line by line into tables in file order, each detail line adding to the
 * table opened last, and finds tables and columns by name. Project parses the project's file on
 * first use and keeps the result for the whole process.
 */
#include "TargetSchemaText.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace duvodu {

namespace duvodutest {

// The match is exact, case included. The pointer leads into this table's own vector, so it lasts
// only while columns is unchanged.
const SchemaColumn* SchemaTable::Column(const std::string& column) const {
  for (const SchemaColumn& c : columns)
    if (c.name == column) return &c;
  return nullptr;
}

const SchemaTable* SchemaText::Table(const std::string& table) const {
  for (const SchemaTable& t : tables)
    if (t.name == table) return &t;
  return nullptr;
}

namespace {

// "(A, B)" -> {A, B}
std::vector<std::string> ColumnList(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == '(' || c == ')' || c == ' ') continue;
    if (c == ',') {
      out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

}  // namespace

SchemaText SchemaText::Parse(const std::string& text) {
  SchemaText schema;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string word;
    // A blank line fails the first read, so word[0] is tested only on a word that has a first
    // character.
    if (!(words >> word) || word[0] == '#' || word == "row") continue;
    auto fail = [&](const char* what) {
      throw std::runtime_error("schema.txt line " + std::to_string(number) + ": " + what);
    };
    if (word == "table") {
      SchemaTable t;
      if (!(words >> t.name)) fail("table without a name");
      std::string mark;
      t.target = (words >> mark) && mark == "target";
      schema.tables.push_back(t);
      continue;
    }
    if (schema.tables.empty()) fail("a line outside a table");
    // Good for this line only: a later table line may reallocate the vector.
    SchemaTable& t = schema.tables.back();
    if (word == "column") {
      SchemaColumn c;
      if (!(words >> c.name >> c.kind)) fail("column without a name and kind");
      t.columns.push_back(c);
    } else if (word == "primary") {
      std::string name, column;
      words >> name;
      while (words >> column) t.primary.push_back(column);
      if (t.primary.empty()) fail("primary key without columns");
    } else if (word == "foreign") {
      std::string name;
      SchemaForeignKey f;
      if (!(words >> name >> f.column >> f.parentTable >> f.parentColumn)) fail("foreign key of fewer than 4 words");
      t.foreign.push_back(f);
    } else if (word == "index") {
      std::string name, rest;
      words >> name;
      std::getline(words, rest);
      const size_t open = rest.find('(');
      if (open == std::string::npos) fail("index without a column list");
      // Only the text before the bracket decides: "index IX unique (A, B)" leaves " unique " there
      // and stores {A, B}, while a plain index must have its list but is not kept.
      if (rest.substr(0, open).find("unique") != std::string::npos)
        t.uniqueIndexes.push_back(ColumnList(rest.substr(open)));
    } else {
      fail("unknown line");
    }
  }
  return schema;
}

const SchemaText& SchemaText::Project() {
  // A throw leaves the static unset, so the next call reads the file again.
  static const SchemaText schema = [] {
    const std::string path = std::string(KV_TARGET_SCHEMA_DIR) + "/schema.txt";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return Parse(s.str());
  }();
  return schema;
}

}  // namespace duvodutest

}  // namespace duvodu
