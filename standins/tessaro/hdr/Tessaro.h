#pragma once
// Tessaro, the suite's scenario library: copy, export, import and delete
// databases and apply classes of changes. Texts are NUL-terminated, possibly
// empty, never null; every result is non-zero on success, and after a 0
// TessaroGetError gives the error text (at most 1023 characters).
#ifdef __cplusplus
extern "C" {
#endif

int TessaroInitialize(const char* language);
int TessaroImportDB(const char* db, const char* importFile, int zero);
int TessaroExportDB(const char* db, const char* exportFile);
int TessaroDeleteDB(const char* db, int rdbmsDelete);
int TessaroApplyChanges(const char* changeClasses, const char* sourceDb, const char* destinationDb);
int TessaroCopyDB(const char* sourceDb, const char* scenarioDb, const char* userName);
int TessaroGetError(char* buffer, int bufferSize);

#ifdef __cplusplus
}
#endif
