/*
 * Turns one command line into one call of the Mevvix library. RunMetric describes the program to
 * KvRunFrontEnd, which gets RunOperation as a callback together with the usage printer and the
 * message ids. RunOperation reads the options, initializes the library, picks the operation and
 * prints the elapsed time. Failures leave it as exceptions, and the library is reached through a
 * table of functions, so a test can pass its own table and clock.
 */
#include "Metric.h"

#include <iostream>
#include <string>

#include "KVCORECommandLine.h"
#include "KVFRONTMessages.h"
#include "Mevvix.h"

namespace {

// The id that stands for "/ExportHstResults not given".
constexpr int kNoHistoryId = -292;

// Needs an open default message source, and so does the usage text built from it.
std::string M(int id) { return KvSourceMessage(id); }

// The usage goes to out first; the exception then carries the message, with the option's name
// filled in where one is given.
[[noreturn]] void UsageAndThrow(std::ostream& out, int id, const char* option = nullptr) {
  PrintMetricUsage(out);
  if (option) KvThrowMessage(id, option);
  KvThrowMessage(id);
}

int RunOperation(const KvCommandLine& line, const MevvixApi& mevvix, const KvSecondsClock& clock,
                 const std::string& language, std::ostream& out) {
  const std::string db = line.GetString("DB", "");
  const std::string profile = line.GetString("Profile", "");
  const std::string metricSet = line.GetString("MetricSet", "");
  const std::string excelFile = line.GetString("ExcelFile", "");
  const std::string comment = line.GetString("Comment", "");
  const int saveToHistory = line.Has("SaveToHistory") ? 1 : 0;
  const int saveAsHtml = line.Has("SaveAsHTML") ? 1 : 0;
  const int displayResults = line.Has("DisplayResults") ? 1 : 0;
  const std::string genData = line.GetString("GenData", "");
  // Given without a number the option yields 0 and still selects the export. An explicit -292
  // equals the marker and counts as not given.
  const int historyId = line.GetInt("ExportHstResults", kNoHistoryId);
  const long long start = clock();

  // Tested before Initialize, so a run without /DB makes no library call; the other missing
  // options are found after it.
  if (db.empty()) UsageAndThrow(out, 810013, "DB");
  auto check = [&](int result) { KvCheckLibraryResult(result, mevvix.GetError); };
  check(mevvix.Initialize(db.c_str(), language.c_str()));
  // The order sets the priority: /Profile wins over /GenData, which wins over /ExportHstResults.
  if (!profile.empty()) {
    if (excelFile.empty()) UsageAndThrow(out, 810013, "ExcelFile");
    if (metricSet.empty()) UsageAndThrow(out, 810013, "MetricSet");
    check(mevvix.Run(db.c_str(), metricSet.c_str(), profile.c_str(), excelFile.c_str(), saveToHistory, saveAsHtml,
                     displayResults, comment.c_str()));
  } else if (!genData.empty()) {
    check(mevvix.GenData(db.c_str(), genData.c_str()));
  } else if (historyId != kNoHistoryId) {
    check(mevvix.ExportHstResults(db.c_str(), historyId, metricSet.c_str(), excelFile.c_str(), saveAsHtml,
                                  displayResults));
  } else {
    UsageAndThrow(out, 810015);
  }
  // start was read before Initialize, so the time covers that call too.
  KvPrintElapsed(out, clock() - start, 810024, 810022);
  return 0;
}

}  // namespace

MevvixApi MevvixLibrary() {
  // Filled by position, so the order must follow MevvixApi. MevvixInitialize and MevvixGenData
  // have the same parameter types, and swapping them would still compile.
  return {MevvixInitialize, MevvixRun, MevvixGenData, MevvixExportHstResults, MevvixGetError};
}

void PrintMetricUsage(std::ostream& out) {
  out << M(810029) << "\n\n/db:<" << M(810002) << ">\n\n 1- " << M(810028) << ":\n       /ExcelFile:<" << M(810008)
      << ">\n       /Profile:<" << M(810017) << ">\n       /MetricSet:<" << M(810011)
      << ">\n       [/SaveToHistory /SaveAsHTML /DisplayResults /Comment:<" << M(810001) << ">]\n 2- " << M(810026)
      << "\n      /GenData:<\"ResourceTime\" | \"LineItemEndDate\">\n 3- " << M(810027)
      << "\n      /ExportHstResults:<MetricGenInfoID>\n      [/SaveAsHTML /DisplayResults]\n"
      << '\n'
      << std::flush;
}

int RunMetric(int argc, const char* const* argv, const MevvixApi& mevvix, const KvSecondsClock& clock,
              std::ostream& out, std::ostream& err) {
  // The callback holds mevvix and clock by reference, which is enough because the program is run
  // before this function returns.
  const KvFrontEnd program{"Metric",
                           "metric.mld",
                           810003,
                           810025,
                           PrintMetricUsage,
                           [&](const KvCommandLine& line, const std::string& language, std::ostream& o) {
                             return RunOperation(line, mevvix, clock, language, o);
                           }};
  return KvRunFrontEnd(program, argc, argv, out, err);
}

int MetricMain(int argc, char** argv) {
  return RunMetric(argc, argv, MevvixLibrary(), KvSteadySeconds, std::cout, std::cerr);
}
