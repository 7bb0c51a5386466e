#pragma once
// Metric: one operation of the metric library Mevvix per start.
#include <ostream>

#include "KVFRONTRun.h"

// The library's calls; tests may put their own in.
struct MevvixApi {
  int (*Initialize)(const char* db, const char* language);
  int (*Run)(const char* db, const char* metricSet, const char* profile, const char* excelFile, int saveToHistory,
             int saveAsHtml, int displayResults, const char* comment);
  int (*GenData)(const char* db, const char* dataKind);
  int (*ExportHstResults)(const char* db, int metricGenInfoId, const char* metricSet, const char* excelFile,
                          int saveAsHtml, int displayResults);
  int (*GetError)(char* buffer, int bufferSize);
};

// The functions of the linked library.
MevvixApi MevvixLibrary();

void PrintMetricUsage(std::ostream& out);

// The whole run; its result is the exit code.
int RunMetric(int argc, const char* const* argv, const MevvixApi& mevvix, const KvSecondsClock& clock,
              std::ostream& out, std::ostream& err);
int MetricMain(int argc, char** argv);
