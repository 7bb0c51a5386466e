#pragma once
// Mevvix, the suite's metric library: run a metric set into a spreadsheet,
// generate data, export history results. Texts are NUL-terminated, possibly
// empty, never null; flags are 0 or 1; every result is non-zero on success,
// and after a 0 MevvixGetError gives the error text (at most 1023 characters).
#ifdef __cplusplus
extern "C" {
#endif

int MevvixInitialize(const char* db, const char* language);
int MevvixRun(const char* db, const char* metricSet, const char* profile, const char* excelFile, int saveToHistory,
              int saveAsHtml, int displayResults, const char* comment);
int MevvixGenData(const char* db, const char* dataKind);
int MevvixExportHstResults(const char* db, int metricGenInfoId, const char* metricSet, const char* excelFile,
                           int saveAsHtml, int displayResults);
int MevvixGetError(char* buffer, int bufferSize);

#ifdef __cplusplus
}
#endif
