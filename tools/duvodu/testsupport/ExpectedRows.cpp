/*
 * Checks the tables of a target's main file against a text that lists the rows expected in them,
 * and returns one line of text per difference. Parse turns the text into tables, Compare queries
 * the listed columns of each and pairs expected with actual rows through Matches, and a last pass
 * can require the tables not named to be empty. Faults of the text and of the data go into the
 * same list, so an empty result means that both were in order.
 */
#include "ExpectedRows.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "MainFileQuery.h"
#include "RunDate.h"
#include "TargetSchemaText.h"

namespace duvodu {

namespace duvodutest {

namespace {

// The name and the partial mark come from the "table" line, the columns from the next line that is
// neither blank nor a comment. Each row kept has as many cells as there are columns, which lets
// Compare use one index for both.
struct ExpectedTable {
  std::string name;
  bool partial = false;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '|')) cells.push_back(Trim(cell));
  // getline yields nothing after a closing bar, so the empty last cell is added here: "1 | x |"
  // has three cells.
  if (!line.empty() && line.back() == '|') cells.push_back("");
  return cells;
}

// \n and \xHH decoded.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      // For \x41 the digits 41 are read in base 16 and give "A". Adding 3 here and 1 in the loop
      // passes all four characters.
      out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<ExpectedTable> Parse(const std::string& text, std::vector<std::string>& faults) {
  std::vector<ExpectedTable> tables;
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines are counted too, so that a fault gives the line's true place in the
  // text.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (trimmed.rfind("table ", 0) == 0) {
      std::istringstream words(trimmed.substr(6));
      ExpectedTable t;
      std::string mark;
      words >> t.name >> mark;
      t.partial = mark == "partial";
      tables.push_back(t);
    } else if (tables.empty()) {
      faults.push_back("rows file line " + std::to_string(number) + ": a row outside a table");
    } else if (tables.back().columns.empty()) {
      tables.back().columns = Cells(trimmed);
    } else {
      std::vector<std::string> cells = Cells(trimmed);
      if (cells.size() != tables.back().columns.size())
        faults.push_back("rows file line " + std::to_string(number) + ": " + std::to_string(cells.size()) +
                         " cells under a header of " + std::to_string(tables.back().columns.size()));
      else
        tables.back().rows.push_back(cells);
    }
  }
  return tables;
}

// The whole text has to be consumed: "12" and "1e3" are numbers, "12a" is not.
bool Number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end && *end == '\0';
}

// Whether the target's value (nullopt for NULL or empty text) is what the cell says.
bool Matches(const std::string& cell, const std::optional<std::string>& actual) {
  if (cell == "*") return true;
  // Compare has already turned empty texts into NULL, so an empty cell and the word NULL ask for
  // the same thing.
  if (cell == "NULL" || cell.empty()) return !actual;
  if (!actual) return false;
  if (cell == "now") return IsCurrentDate(*actual);
  std::string expected = cell == "CRE"   ? "2024-01-15 09:00:00"
                         : cell == "MOD" ? "2024-02-01 10:30:00"
                                         : Unescaped(cell);
  double e, a;
  // Numbers compare by value, so 1.50 equals 1.5. The tolerance is 1e-9 up to a magnitude of 1 and
  // grows with the value beyond it: 0.001 at 1000000.
  if (Number(expected, e) && Number(*actual, a)) return std::fabs(e - a) <= 1e-9 * std::max(1.0, std::fabs(e));
  // Only the first 19 characters count, so 2024-01-15 09:00:00 also matches a value that carries a
  // fraction such as .000 after it.
  if (DateSeconds(expected) && expected.size() == 19) return actual->compare(0, 19, expected) == 0;
  return expected == *actual;
}

std::string Shown(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  std::string out;
  for (char c : *value) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

std::string Joined(const std::vector<std::string>& cells) {
  std::string out;
  for (const std::string& c : cells) out += (out.empty() ? "" : " | ") + c;
  return out;
}

std::string Joined(const Row& row) {
  std::vector<std::string> cells;
  for (const auto& v : row) cells.push_back(Shown(v));
  return Joined(cells);
}

void Compare(const ExpectedTable& t, const MainFileReader& target, std::vector<std::string>& out) {
  std::string select;
  for (const std::string& c : t.columns) select += (select.empty() ? "SELECT " : ", ") + c;
  std::vector<Row> actual = target.Query(select + " FROM " + t.name);
  for (Row& row : actual)
    for (auto& v : row)
      if (v && v->empty()) v.reset();  // Oracle reads an empty text as NULL
  // An actual row can answer one expected row only, so a row listed twice must be in the table
  // twice. The order of the rows in the table does not matter.
  std::vector<bool> used(actual.size(), false);
  auto rowMatches = [&](const std::vector<std::string>& cells, const Row& row) {
    for (size_t i = 0; i < cells.size(); ++i)
      if (!Matches(cells[i], row[i])) return false;
    return true;
  };
  std::vector<const std::vector<std::string>*> missing;
  for (const auto& cells : t.rows) {
    bool found = false;
    for (size_t r = 0; r < actual.size() && !found; ++r)
      if (!used[r] && rowMatches(cells, actual[r])) used[r] = found = true;
    if (!found) missing.push_back(&cells);
  }
  // Near matches are looked for only after every full match has taken its row; otherwise a
  // differing row could claim one that fits a later expected row exactly.
  for (const auto* cells : missing) {
    // The row of the same first column, if one is left: which columns differ.
    size_t same = actual.size();
    for (size_t r = 0; r < actual.size(); ++r)
      if (!used[r] && Matches((*cells)[0], actual[r][0])) {
        same = r;
        break;
      }
    if (same == actual.size()) {
      out.push_back(t.name + ": missing row " + Joined(*cells));
      continue;
    }
    // Marked as used so that the row is not reported a second time as unexpected.
    used[same] = true;
    std::string text = t.name + " row " + t.columns[0] + "=" + (*cells)[0] + ":";
    // Column 0 is skipped because it matched when the row was chosen.
    for (size_t i = 1; i < cells->size(); ++i)
      if (!Matches((*cells)[i], actual[same][i]))
        text += " " + t.columns[i] + " is " + Shown(actual[same][i]) + ", expected " + (*cells)[i] + ";";
    out.push_back(text);
  }
  // A partial table lists only some of its rows, so what is left over is no fault.
  if (t.partial) return;
  for (size_t r = 0; r < actual.size(); ++r)
    if (!used[r]) out.push_back(t.name + ": unexpected row " + Joined(actual[r]));
}

}  // namespace

std::vector<std::string> CompareExpectedRows(const std::string& rowsText, const std::string& mainFile,
                                             bool othersEmpty) {
  std::vector<std::string> out;
  const std::vector<ExpectedTable> tables = Parse(rowsText, out);
  const MainFileReader target(mainFile);
  std::set<std::string> named;
  for (const ExpectedTable& t : tables) {
    named.insert(t.name);
    // A query that throws becomes a fault of its own table, and the remaining tables are still
    // compared.
    try {
      Compare(t, target, out);
    } catch (const std::exception& e) {
      out.push_back(t.name + ": " + e.what());
    }
  }
  for (const SchemaTable& t : SchemaText::Project().tables) {
    // Partial tables count as named too, so their further rows are not reported here.
    if (!othersEmpty || !t.target || named.count(t.name)) continue;
    const auto count = target.Query("SELECT COUNT(*) FROM " + t.name);
    if (count.at(0).at(0) != "0") out.push_back(t.name + ": " + *count[0][0] + " rows, the rows file names none");
  }
  return out;
}

}  // namespace duvodutest

}  // namespace duvodu
