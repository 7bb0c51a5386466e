#pragma once
// The rows a conversion must give, as a rows file states them (see
// tools/duvodu/test/data/happy-expected.rows for the format), compared with a
// finished target table by table.
#include <string>
#include <vector>

namespace duvodu {

namespace duvodutest {

// One text per difference, empty when the target holds exactly the rows the
// file states: "TABLE row KEY=v: COLUMN is a, expected b", "TABLE: missing
// row ...", "TABLE: unexpected row ...", and "TABLE: n rows" for a table the
// conversion fills that the file does not name. A fault of the file itself
// is a difference too ("rows file line n: ..."). Without othersEmpty only the
// tables the file names are compared.
std::vector<std::string> CompareExpectedRows(const std::string& rowsText, const std::string& mainFile,
                                             bool othersEmpty = true);

}  // namespace duvodutest

}  // namespace duvodu
