#pragma once
// A canonical dump of a whole stand-in target that two runs can compare: the
// rows of every table of the target schema, with each id (primary key and
// every reference) replaced by an identity of the row it names that does not
// depend on the numbering, the run's "now" and server dates left out, rows
// sorted. Reads the SQLite main file of either stand-in.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace duvodu {

namespace duvodutest {

struct SnapshotOptions {
  // Oracle reads an empty text back as NULL: treat '' and NULL alike.
  bool emptyTextIsNull = false;
  // A date within this many seconds of the moment of reading is taken for the
  // run's current time (local or server), and written as "now".
  long long nowWindowSeconds = 2 * 24 * 3600;
  // Columns ("TABLE.COLUMN") read as "*": values a run takes from the old
  // database's slot order, where two databases of the same rows differ.
  std::set<std::string> ignoredColumns = {};
  // Each row's own id and every reference's id are kept beside the identity
  // ("identity#id"): two runs must then have numbered their rows alike.
  bool withIds = false;
};

class TargetSnapshot {
 public:
  // Throws std::runtime_error when the file or one of the schema's tables
  // cannot be read.
  static TargetSnapshot Read(const std::string& mainFile, const SnapshotOptions& options = {});

  // One line per row, sorted: "TABLE<tab>identity<tab>COLUMN=value..." where
  // a reference column reads "COLUMN->identity of the row it names".
  const std::vector<std::string>& Lines() const { return lines_; }
  std::string Text() const;
  // "" when both hold the same rows; else the lines only here ("- ") and only
  // in other ("+ "), at most maxLines of them and a count of the rest.
  std::string Diff(const TargetSnapshot& other, size_t maxLines = 40) const;
  bool operator==(const TargetSnapshot& other) const { return lines_ == other.lines_; }

 private:
  std::vector<std::string> lines_;
};

// Every value of a declared foreign key of the target schema that names no
// row of its parent table (NULL names none and is allowed), one text each:
// "TABLE.COLUMN=value: no M_PARENT.COLUMN".
std::vector<std::string> DanglingReferences(const std::string& mainFile);

}  // namespace duvodutest

}  // namespace duvodu
