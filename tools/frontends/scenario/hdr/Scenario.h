#pragma once
// Scenario: one operation of the scenario library Tessaro per start.
#include <ostream>

#include "KVFRONTRun.h"

// The library's calls; tests may put their own in.
struct TessaroApi {
  int (*Initialize)(const char* language);
  int (*ImportDB)(const char* db, const char* importFile, int zero);
  int (*ExportDB)(const char* db, const char* exportFile);
  int (*DeleteDB)(const char* db, int rdbmsDelete);
  int (*ApplyChanges)(const char* changeClasses, const char* sourceDb, const char* destinationDb);
  int (*CopyDB)(const char* sourceDb, const char* scenarioDb, const char* userName);
  int (*GetError)(char* buffer, int bufferSize);
};

// The functions of the linked library.
TessaroApi TessaroLibrary();

void PrintScenarioUsage(std::ostream& out);

// The whole run; its result is the exit code.
int RunScenario(int argc, const char* const* argv, const TessaroApi& tessaro, const KvSecondsClock& clock,
                std::ostream& out, std::ostream& err);
int ScenarioMain(int argc, char** argv);
