/*
 * Judges a finished conversion from what it leaves behind: the text of its log, the target's main
 * file and the import files in the work folder. Log checks pass through SummariesOf, which turns
 * the text into label and count pairs; these are compared either as a bare sequence of labels or
 * count by count. Target checks collect a list of problems and expect it to be empty, printing the
 * list when it is not. The functions keep no state between calls apart from constant tables built
 * on first use. Failures are reported through gtest, where an ASSERT leaves only the helper it
 * stands in, so the calling test goes on.
 */
#pragma once
// The checks every whole conversion of a sample passes, whatever the sample
// and the stand-in: the converters' summaries in step order, no dangling
// reference; and the rows a sample must give, where a rows file states them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ExpectedRows.h"
#include "ProgramRunner.h"
#include "TargetSnapshot.h"

namespace duvodu {

namespace duvodutest {

// The summary lines of a run's log ("-           Calendar :        2 (0 secs)"), in order.
inline std::vector<std::pair<std::string, int>> SummariesOf(const std::string& log) {
  // The label may hold letters and blanks only and is matched lazily, so it ends before " :" and
  // the padding after the dash stays out. The sample line above gives {"Calendar", 2}. A minus
  // sign is accepted in the count, and a line of any other shape is passed over without a failure.
  static const std::regex line("\t-\\s*([A-Za-z][A-Za-z ]*?) :\\s+(-?[0-9]+) \\([0-9]+ secs\\)\n");
  std::vector<std::pair<std::string, int>> out;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    out.emplace_back((*it)[1].str(), std::stoi((*it)[2].str()));
  return out;
}

// Every converter's summary label, in step order.
inline const std::vector<std::string>& SummaryLabelsInStepOrder() {
  // ExpectWholeRun compares this list as a whole, so a converter that is added, renamed or moved
  // needs the same change here, at the same position.
  static const std::vector<std::string> labels = {"Calendar",
                                                  "WorkShift",
                                                  "Period",
                                                  "Resource",
                                                  "RscModel",
                                                  "RscDownTime",
                                                  "Allowed",
                                                  "Denied",
                                                  "SetupClass",
                                                  "ClassReset",
                                                  "Setup",
                                                  "SetupDuration",
                                                  "RscSetup",
                                                  "UOM",
                                                  "Item",
                                                  "Operation",
                                                  "QualifiedTeam",
                                                  "QualTeamList",
                                                  "ResourceList",
                                                  "RscModelSetupRsp",
                                                  "Process",
                                                  "OperationBlock",
                                                  "OprBlkSetup",
                                                  "BomItem",
                                                  "OprBlkSuccPred",
                                                  "Customer",
                                                  "Supplier",
                                                  "COHeader",
                                                  "POHeader",
                                                  "PurchaseRcm",
                                                  "MO",
                                                  "POLineItem",
                                                  "COLineItem",
                                                  "MOStep",
                                                  "IndvisMOStep",
                                                  "MOStepSuccPred",
                                                  "HstWorkTeam",
                                                  "HstRsc",
                                                  "Transaction",
                                                  "FirmAllocation",
                                                  "CrossRefCust",
                                                  "CrossRefSup"};
  return labels;
}

// Drops the counts, which differ from sample to sample, and keeps the order and any repeats, so
// that a label printed twice still shows up in the comparison.
inline std::vector<std::string> LabelsOf(const std::vector<std::pair<std::string, int>>& summaries) {
  std::vector<std::string> out;
  for (const auto& s : summaries) out.push_back(s.first);
  return out;
}

// Each entry goes on its own line, indented by two blanks, for use in failure messages; an empty
// list gives an empty string.
inline std::string Listed(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "  " + l + "\n";
  return out;
}

// The references are collected first and the list is then expected to be empty, so one failure
// shows them all instead of stopping at the first.
inline void ExpectNoDanglingReferences(const std::string& mainFile) {
  const std::vector<std::string> dangling = duvodutest::DanglingReferences(mainFile);
  EXPECT_TRUE(dangling.empty()) << Listed(dangling);
}

// The target holds the rows the file states (a file of tools/duvodu/test/data).
inline void ExpectRowsOf(const std::string& rowsFile, const std::string& mainFile, bool othersEmpty = true) {
  const std::string text = ReadFile(SourceRoot() + "/tools/duvodu/test/data/" + rowsFile);
  // An empty text would state no rows to compare, so the check ends here and names the rows file.
  ASSERT_FALSE(text.empty()) << rowsFile;
  const std::vector<std::string> differences = duvodutest::CompareExpectedRows(text, mainFile, othersEmpty);
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences:\n" << Listed(differences);
}

// A run that went through every step: each summary label once, in step
// order; no reference into nothing.
inline void ExpectWholeRun(const std::string& log, const std::string& mainFile) {
  // Vector equality covers a label that is absent, doubled or out of place in one test. The whole
  // log is printed on failure, since the two lists alone do not show what the run did.
  EXPECT_EQ(LabelsOf(SummariesOf(log)), SummaryLabelsInStepOrder()) << log;
  ExpectNoDanglingReferences(mainFile);
}

// The counts happy's summaries give (the record count where a converter
// counts its records).
inline void ExpectHappySummaries(const std::string& log) {
  // Holds 35 of the 42 labels: the seven from UOM to RscModelSetupRsp have no count here. Order
  // and additional labels are not looked at either; that is the part of ExpectWholeRun.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Calendar", 2},       {"WorkShift", 3},      {"Period", 4},         {"Resource", 2},
      {"RscModel", 1},       {"RscDownTime", 2},    {"Allowed", 1},        {"Denied", 1},
      {"SetupClass", 3},     {"ClassReset", 2},     {"Setup", 4},          {"SetupDuration", 3},
      {"RscSetup", 5},       {"Process", 2},        {"OperationBlock", 8}, {"OprBlkSetup", 3},
      {"BomItem", 4},        {"OprBlkSuccPred", 6}, {"Customer", 2},       {"Supplier", 3},
      {"COHeader", 1},       {"POHeader", 2},       {"PurchaseRcm", 1},    {"MO", 4},
      {"POLineItem", 2},     {"COLineItem", 2},     {"MOStep", 7},         {"IndvisMOStep", 1},
      {"MOStepSuccPred", 3}, {"HstWorkTeam", 2},    {"HstRsc", 2},         {"Transaction", 10},
      {"FirmAllocation", 3}, {"CrossRefCust", 2},   {"CrossRefSup", 2}};
  const auto summaries = SummariesOf(log);
  for (const auto& entry : expected) {
    // The lambda below uses entry.first and not `label`, because C++17 does not let a lambda
    // capture a structured binding.
    const auto& [label, count] = entry;
    const auto found =
        std::find_if(summaries.begin(), summaries.end(), [&](const auto& s) { return s.first == entry.first; });
    // Has to be an ASSERT: the next line dereferences `found`, which must not be the end iterator.
    // A label that is absent therefore ends the check, while a wrong count is reported and the
    // loop goes on.
    ASSERT_NE(found, summaries.end()) << label;
    EXPECT_EQ(found->second, count) << label;
  }
}

// The four import files of altrouting's line items: their data section is
// the one line of their line item, every line ends in CR LF.
inline void ExpectAltRoutingImportFiles(const std::string& work) {
  // Pairs of file name and exact data section, including the closing CR LF. A change in field
  // order, date format or line ending shows up as a difference.
  const std::pair<const char*, const char*> files[] = {
      {"ToDoAltCOLineItem.tni",
       "INSERT(COLineItemDef):2,2,2,1,2,0,2,2024-04-20 00:00:01,2024-04-15 00:00:01,0,120,2,1,Alt frame 1\r\n"},
      {"StartedAltCOLineItem.tni",
       "INSERT(COLineItemDef):2,2,2,2,2,0,2,2024-04-20 00:00:01,2024-04-15 00:00:01,0,120,2,1,Alt frame 2\r\n"},
      {"ToDoAltMO.tni", "INSERT(MODef):OT-3001-4,1,2,2,2,2024-04-10 08:00:00,2024-04-15 00:00:01,0,Alt frame 4\r\n"},
      {"StartedAltMO.tni",
       "INSERT(MODef):OT-3001-5,1,2,2,2,2024-04-10 08:00:00,2024-04-15 00:00:01,0,Alt frame 5\r\n"}};
  for (const auto& [name, data] : files) {
    const std::string text = ReadFile(work + "/" + name);
    // The marker includes the line ends around [data], so the word inside another line does not
    // match. It also means the section cannot be the very first line of the file.
    const size_t section = text.find("\r\n[data]\r\n");
    ASSERT_NE(section, std::string::npos) << name << ": " << text;
    // The marker is 10 characters long: CR LF, the six of [data], CR LF. The rest of the file is
    // taken to its end, so a second data line or a trailing blank line fails too.
    EXPECT_EQ(text.substr(section + 10), data) << name;
    // Visits each LF in the file, header lines included, and wants a CR right before it: in
    // "a\r\n" the LF is at 2 and the CR at 1. Testing nl > 0 first keeps an LF at position 0 from
    // reading before the start of the text.
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', nl + 1))
      ASSERT_TRUE(nl > 0 && text[nl - 1] == '\r') << name << ": a line without CR at " << nl;
  }
}

}  // namespace duvodutest

}  // namespace duvodu
