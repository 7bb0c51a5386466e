/*
 * Turns one command line into one call of the Tessaro library. RunScenario describes the program
 * to KvRunFrontEnd and passes RunOperation as the callback for the work. RunOperation initializes
 * the library before it looks at the operation, tries import, export, delete and apply in that
 * order, and otherwise takes the run for a copy. A failed call or a missing option leaves as an
 * exception; only a completed operation prints the elapsed time.
 */
#include "Scenario.h"

#include <iostream>
#include <string>

#include "KVCORECommandLine.h"
#include "KVFRONTMessages.h"
#include "Tessaro.h"

namespace {

// Shown in the usage only; RunOperation hands the /ApplyChanges text to the library without
// comparing it with this list.
const char* const kChangeClasses =
    "[TimeFence] | [Calendar] | [MO] | [CO] | [DownTime] | [GlobalWeight] | "
    "[ResourceWeight] | [SetupClassWeight] | [SchLvlSysParam]";

std::string M(int id) { return KvSourceMessage(id); }

// Returns 0 or throws; it does not return an error code of its own.
int RunOperation(const KvCommandLine& line, const TessaroApi& tessaro, const KvSecondsClock& clock,
                 const std::string& language, std::ostream& out) {
  const std::string db = line.GetString("db", "");
  const std::string sourceDb = line.GetString("sourcedb", "");
  const std::string destinationDb = line.GetString("destinationdb", "");
  const std::string scenarioDb = line.GetString("scenariodb", "");
  const std::string exportFile = line.GetString("export", "");
  const std::string importFile = line.GetString("import", "");
  const std::string deleteDb = line.GetString("deleteDB", "");
  const std::string changes = line.GetString("ApplyChanges", "");
  const long long start = clock();

  auto check = [&](int result) { KvCheckLibraryResult(result, tessaro.GetError); };
  // Comes before the option checks, so even a run that lacks /DB has initialized the library.
  check(tessaro.Initialize(language.c_str()));
  // The first option with a value wins: with both /import:a and /export:b only the import runs,
  // and nothing reports the ignored one.
  if (!importFile.empty()) {
    if (db.empty()) KvThrowMessage(900024, "DB");
    check(tessaro.ImportDB(db.c_str(), importFile.c_str(), 0));
  } else if (!exportFile.empty()) {
    if (db.empty()) KvThrowMessage(900024, "DB");
    check(tessaro.ExportDB(db.c_str(), exportFile.c_str()));
  } else if (!deleteDb.empty()) {
    // The database name is the value of /deleteDB itself; /db is not looked at here.
    check(tessaro.DeleteDB(deleteDb.c_str(), line.Has("rdbmsDelete") ? 1 : 0));
  } else if (!changes.empty()) {
    // Either database name may be empty here and is passed on as it is.
    check(tessaro.ApplyChanges(changes.c_str(), sourceDb.c_str(), destinationDb.c_str()));
  } else {
    // Also reached by an option without its value: a bare /export reads as empty, so the run is
    // taken for a copy. Of the failures in this function, this one alone prints the usage.
    if (sourceDb.empty() || scenarioDb.empty()) {
      PrintScenarioUsage(out);
      KvThrowMessage(900026);
    }
    const std::string userName = line.GetString("username", "");
    check(tessaro.CopyDB(sourceDb.c_str(), scenarioDb.c_str(), userName.c_str()));
  }
  KvPrintElapsed(out, clock() - start, 900034, 900031);
  return 0;
}

}  // namespace

// Filled by position, so the order must follow TessaroApi. TessaroApplyChanges and TessaroCopyDB
// take the same parameter types, and swapping them would still compile.
TessaroApi TessaroLibrary() {
  return {TessaroInitialize,   TessaroImportDB, TessaroExportDB, TessaroDeleteDB,
          TessaroApplyChanges, TessaroCopyDB,   TessaroGetError};
}

// Reads its texts from the default message source, which must be open by then.
void PrintScenarioUsage(std::ostream& out) {
  const std::string db = M(900009);
  const std::string file = M(900041);
  out << M(900043) << "\n\n";
  out << " 1- " << M(900042) << ":\n      /sourcedb:<" << db << "> /scenariodb:<" << db << ">\n";
  out << " 2- " << M(900039) << ":\n      /db:<" << db << "> /export:<" << file << ">\n";
  out << " 3- " << M(900040) << ":\n      /db:<" << db << "> /import:<" << file << ">\n";
  out << " 4- " << M(900038) << ":\n      /deletedb:<" << db << "> [/RDBMSDelete]\n";
  out << " 5- " << M(900037) << ":\n      /sourcedb:<" << db << "> /destinationdb:<" << db << "> /ApplyChanges:<"
      << kChangeClasses << ">";
  out << '\n' << std::flush << '\n' << std::flush;
}

int RunScenario(int argc, const char* const* argv, const TessaroApi& tessaro, const KvSecondsClock& clock,
                std::ostream& out, std::ostream& err) {
  // The callback refers to tessaro and clock of this call, so program must not outlive it.
  const KvFrontEnd program{"Scenario",
                           "scenario.mld",
                           900015,
                           900035,
                           PrintScenarioUsage,
                           [&](const KvCommandLine& line, const std::string& language, std::ostream& o) {
                             return RunOperation(line, tessaro, clock, language, o);
                           }};
  return KvRunFrontEnd(program, argc, argv, out, err);
}

int ScenarioMain(int argc, char** argv) {
  return RunScenario(argc, argv, TessaroLibrary(), KvSteadySeconds, std::cout, std::cerr);
}
