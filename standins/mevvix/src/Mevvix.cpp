// Mevvix stand-in: journals each call; with MEVVIX_HOME a run writes its
// spreadsheet file (CSV, or HTML when asked) and may add an entry to
// <home>/history.txt, one "id|metric set|profile" line each.
#include "Mevvix.h"

#include <fstream>
#include <string>

#include "StandinCalls.h"

#define MEVVIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

StandinCalls& Calls() {
  static StandinCalls calls("MEVVIX");
  return calls;
}

std::string Text(const char* text) { return text ? text : ""; }

std::string History() { return Calls().Home() + "/history.txt"; }

// The highest id of the history, 0 when it is empty.
int LastHistoryId() {
  std::ifstream in(History());
  int last = 0;
  for (std::string line; std::getline(in, line);) last = std::max(last, std::atoi(line.c_str()));
  return last;
}

bool HistoryHas(int id) {
  std::ifstream in(History());
  for (std::string line; std::getline(in, line);)
    if (std::atoi(line.c_str()) == id && line.find('|') != std::string::npos) return true;
  return false;
}

int WriteResults(const std::string& file, bool html, const std::string& metricSet) {
  std::ofstream out(file, std::ios::trunc);
  if (html)
    out << "<html><body><table><tr><td>" << metricSet << "</td></tr></table></body></html>\n";
  else
    out << "metric set;value\n" << metricSet << ";0\n";
  return out ? 1 : Calls().Fail("Cannot write '" + file + "'.");
}

}  // namespace

MEVVIX_EXPORT int MevvixInitialize(const char* db, const char* language) {
  return Calls().Enter("Initialize", {Text(db), Text(language)}) ? 1 : 0;
}

MEVVIX_EXPORT int MevvixRun(const char* db, const char* metricSet, const char* profile, const char* excelFile,
                            int saveToHistory, int saveAsHtml, int displayResults, const char* comment) {
  if (!Calls().Enter("Run", {Text(db), Text(metricSet), Text(profile), Text(excelFile), std::to_string(saveToHistory),
                             std::to_string(saveAsHtml), std::to_string(displayResults), Text(comment)}))
    return 0;
  if (Calls().Home().empty()) return 1;
  if (!WriteResults(Text(excelFile), saveAsHtml != 0, Text(metricSet))) return 0;
  if (saveToHistory) {
    std::ofstream history(History(), std::ios::app);
    history << LastHistoryId() + 1 << '|' << Text(metricSet) << '|' << Text(profile) << '\n';
    if (!history) return Calls().Fail("Cannot write the history.");
  }
  return 1;
}

MEVVIX_EXPORT int MevvixGenData(const char* db, const char* dataKind) {
  if (!Calls().Enter("GenData", {Text(db), Text(dataKind)})) return 0;
  const std::string kind = Text(dataKind);
  if (Calls().Home().empty() || kind == "ResourceTime" || kind == "LineItemEndDate") return 1;
  return Calls().Fail("Unknown data kind '" + kind + "'.");
}

MEVVIX_EXPORT int MevvixExportHstResults(const char* db, int metricGenInfoId, const char* metricSet,
                                         const char* excelFile, int saveAsHtml, int displayResults) {
  if (!Calls().Enter("ExportHstResults", {Text(db), std::to_string(metricGenInfoId), Text(metricSet), Text(excelFile),
                                          std::to_string(saveAsHtml), std::to_string(displayResults)}))
    return 0;
  if (Calls().Home().empty()) return 1;
  if (!HistoryHas(metricGenInfoId))
    return Calls().Fail("Metric generation info " + std::to_string(metricGenInfoId) + " not found.");
  if (Text(excelFile).empty()) return Calls().Fail("No file to export to.");
  return WriteResults(Text(excelFile), saveAsHtml != 0, Text(metricSet));
}

MEVVIX_EXPORT int MevvixGetError(char* buffer, int bufferSize) { return Calls().GetError(buffer, bufferSize); }
