#include "ConversionRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ConversionLog.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "IdHashTable.h"
#include "KVCOREBaseTime.h"
#include "KVCORECommandLine.h"
#include "KVCOREConsole.h"
#include "KVCOREDate.h"
#include "KVCOREError.h"
#include "KVCOREException.h"
#include "KVCOREExit.h"
#include "KVCORELogSink.h"
#include "KVCOREUtil.h"
#include "KillHook.h"
#include "KvDbUtilities.h"
#include "ItemConv.h"
#include "Notes.h"
#include "QuantityUpdate.h"
#include "RunPreparation.h"
#include "ResumeSet.h"
#include "RegularFile.h"
#include "RunSignals.h"
#include "RunStartup.h"
#include "SQLConnection.h"
#include "SQLOdbcBackEnd.h"
#include "SQLOracleBackEnd.h"
#include "SQLTransaction.h"
#include "SequenceTable.h"
#include "StepEngine.h"
#include "SysParam.h"
#include "TargetTables.h"
#include "UomTable.h"
#include "Validation.h"
#include "tdd_records.h"

namespace {

int32_t g_resumePoint = 0;
bool g_oldDatabaseOpen = false;
// What the run is doing, for the message of a failed allocation.
std::string g_activity = "starting";

// The old database's locks and its activity-file entry are released on
// every way out, the fatal handler's too (it runs the exit callbacks).
void CloseOldDatabase() {
  if (!g_oldDatabaseOpen) return;
  g_oldDatabaseOpen = false;
  tdd_free_locks();
  tdd_close();
}

// Statements and connections are closed while their client library is still
// there: on every way out, the fatal handler's too (it runs the exit
// callbacks before exit), never from a static destructor.
void CloseRunConnection() {
  ResetNotes();
  try {
    if (SQLConnection* c = SQLConnection::Current()) c->Close();
  } catch (const KvException&) {
    // Reported when it was made; the run is ending either way.
  }
}

// The notes' statement goes before the connection it belongs to.
void FinalCleanup() {
  ResetNotes();
  CloseOldDatabase();
  KvRunExitCallbacks();
}

std::string AsctimeText(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  asctime_r(&local, text);
  return text;
}

void OpenErrorLog() { KvInitErrorHandling(GetLogDirectory(), "TNERROR.LOG"); }

void InitLegacyComponents() {
  LogMessage("Initialising UV4 Components...\n");
  KvInitCore();
  KvSetErrorLogFile(GetLogDirectory().c_str(), "ERROR");
  setenv("DBUSERID", "YJTVJUWOEMY6", 1);
  tdd_init();
}

void NormalizeSchemaPath(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }

// A fresh run starts from nothing: resume files of an earlier run must not
// be combined with the counters this run resets.
void DeleteStaleResumeFiles() {
  for (const char* name : {"execpoint.bin", "itemconv.bin", "uomtable.bin", "hash.bin"})
    std::remove(ResumeFilePath(name).c_str());
  RemoveResumeSetFile();
}

// A resume set that belongs to another conversion, or was changed, is
// refused before anything changes, and kept. Returns 0 to go on.
int CheckResumeSetOfRun() {
  if (!Options().resume) return 0;
  // No map or a refused "execpoint.bin": the reload that follows reports it.
  if (!std::filesystem::exists(ResumeFilePath("hash.bin")) || ReadExecPointFile() == kExecPointRefused) return 0;
  const std::string why = CheckResumeSet(GetExecPoint());
  if (why.empty()) return 0;
  LogMessage("\nError! The resume files in %s cannot be used: %s.\n", ResumeFileDir().c_str(), why.c_str());
  return 255;
}

const char* DbmsText(SQLDbms dbms) { return dbms == SQLDbms::SqlServer ? "SQLSERVER" : "ORACLE"; }

// ---- phases ----

// Returns 0 to go on, else the exit code.
int RunResumeSetup() {
  BuildTargetTableList();
  SetConversionEpsilon(1e-10);
  ResetNotes();
  if (Options().resume) {
    LogMessage("\nResume mode detected!!!\n\n");
    const int rc = LoadResumeFiles();
    if (rc != 0) return rc;
    // A saved point of 1 resumes normally: a full truncation would lose the
    // calendars that the calendar step, skipping itself, never writes again.
    g_resumePoint = GetExecPoint();
    LoadSequenceTables(TargetTableList());
  } else {
    DeleteStaleResumeFiles();
    InitSequenceTable(TargetTableList());
  }
  return 0;
}

// Returns 0 to go on, else the exit code; -1 (255) for an unreadable file.
int RunSysParamRevision() {
  const ConversionOptions& o = Options();
  if (o.sysFile.empty()) return 0;
  if (!ReviseSystemParameters(o.sysFile)) return 255;
  return 0;
}

void WaitAtEnd(const char* prompt);

// Returns 0 to go on, else the exit code.
int RunValidation() {
  if (g_resumePoint != 0) return 0;
  if (ValidateSourceDatabase()) return 0;
  WaitAtEnd("Press any key\n");
  return 1;
}

void RunQuantityUpdate() {
  LogMessage("Updating item and transaction quantities...");
  {
    SQLTransaction scope(SQLConnection::Current());
    UpdateItemAndTransactionQuantities();
    LogMessage("Done\n");
  }
  PrintStepTime("Saving UOM");
}

void RunSchemaPreparation() {
  LogMessage("Disabling Constraints...");
  DisableConstraints();
  LogMessage("Done\n");
  LogMessage("Dropping indexes...");
  DropTargetIndexes();
  LogMessage("Done\n");
}

void RunTruncation(std::span<const ConversionStep> steps) {
  SQLTransaction scope(SQLConnection::Current());
  if (g_resumePoint == 0) {
    LogMessage("Truncate Tables...");
    TruncateAllTargetTables();
    LogMessage("Done\n");
    PrintStepTime("Truncate Tables");
  } else {
    LogMessage("Truncate selected tables at the resume execution point...");
    PurgeResumeStepTables(GetExecPoint(), steps);
    LogMessage("Done\n");
    PrintStepTime("(Resume) Truncate Tables");
  }
}

void RunFinish() {
  LogMessage("Updating sequence table...");
  TheSequenceTable().WriteBack();
  CommitStep();
  LogMessage("Done.\n");
  LogMessage("Enabling Constraints...");
  EnableConstraints();
  LogMessage("Done\n");
  LogMessage("Creating indexes...");
  CreateTargetIndexes();
  LogMessage("Done\n");
  PrintStepTime("Enabling constraints");
  DeleteResumeFiles();
}

// ---- failure handlers ----

// Saves the map only when this run changed it: a failure before the map
// was reloaded must not replace the "hash.bin" of an earlier crash. An
// unchanged map that "hash.bin" holds (saved or loaded by this run; a fresh
// run deletes the file first) is saved already.
void SaveMapOnFailure() {
  try {
    if (!IdHashTableExists()) return;
    if (!IdHashTableChanged()) {
      if (access(ResumeFilePath("hash.bin").c_str(), F_OK) == 0) LogMessage("\n\nHash table saved successfully\n");
      return;
    }
    if (SaveIdHashTable() == kIdHashSaved && WriteResumeSetWhole(GetExecPoint(), GetExecPoint()))
      LogMessage("\n\nHash table saved successfully\n");
    else
      LogMessage("\n\nError! Hash table not saved\n");
  } catch (const KvException& e) {
    LogMessage("\n\nError! Hash table not saved\n");
    LogMessage("%s\n", e.what());
  } catch (...) {
    LogMessage("\n\nError! Hash table not saved\n");
  }
}

void WriteBackOnFailure() {
  LogMessage("Updating sequence table...");
  try {
    TheSequenceTable().WriteBackAfterFailure();
    CommitStep();
    LogMessage("Done.\n");
  } catch (const KvException& e) {
    LogMessage("\nError! Sequence table not updated: %s\n", e.what());
  } catch (...) {
    LogMessage("\nError! Sequence table not updated\n");
  }
}

[[noreturn]] void FailWithException(const KvException& e, bool saveMap) {
  std::fprintf(stderr, "%s\n%s\n\n\nExecution point reached : %d\n", e.what(), e.StackText().c_str(), GetExecPoint());
  std::fflush(stderr);
  LogMessage("Exception: %s\n", e.what());
  LogMessage("\n%s", e.StackText().c_str());
  if (saveMap) SaveMapOnFailure();
  WriteBackOnFailure();
  KvGetErrorHandler()("%s", e.what());
  std::_Exit(1);  // a replaced handler that returns
}

[[noreturn]] void FailUnknown() {
  std::fprintf(stderr, "\n\nUnknown exception in main()\n\n");
  std::fflush(stderr);
  LogMessage("Unknown exception!\n");
  SaveMapOnFailure();
  WriteBackOnFailure();
  KvGetErrorHandler()("Unknown exception in main()\nExecution point reached : %d", GetExecPoint());
  std::_Exit(1);
}

void WaitAtEnd(const char* prompt) {
  if (LogFileIsOpen() || !isatty(STDIN_FILENO)) return;
  ConsoleText(prompt);
  KvWaitForKey();
}

int ToExitCode(int code) { return code < 0 ? 255 : code; }

// The phases inside the protected region. Returns the exit code.
int RunPhases(int argc, const char* const* argv, const std::string& schema, SQLConnection& connection,
              std::span<const ConversionStep> steps, std::time_t start) {
  LogMessage("Opening database...\n");
  if (tdd_open(schema.c_str(), 0) != 0) {
    LogMessage("Unable to open the old database %s (status %d).\n", schema.c_str(),
               static_cast<int>(tdd_last_status()));
    FinalCleanup();
    return 1;
  }
  g_oldDatabaseOpen = true;
  KvAtExit(CloseOldDatabase, 1);
  SetIdHashBucketCount(std::max(IdHashBucketCount(), static_cast<int32_t>(ComputeIdHashSize())));
  g_activity = "connecting";
  KvAtExit(CloseRunConnection, 1);
  connection.ConnectFromCommandLine(argc, argv);
  connection.SetAutoCommit(Options().autoCommit);
  // One run at a time on this target, whatever its log directory.
  if (std::string error; !MarkTarget(&error)) {
    LogText(error);
    FinalCleanup();
    return 1;
  }
  const SQLConnectionOptions target = SQLResolveConnectionOptions(argc, argv);
  SetResumeOwner(ResumeOwnerOf(schema, DbmsText(target.dbms), target.dataSource, target.database));
  if (const int rc = CheckResumeSetOfRun(); rc != 0) {
    FinalCleanup();
    return rc;
  }
  CreateIdHashTable();

  if (const int rc = RunSysParamRevision(); rc != 0 || (Options().sysOnly && !Options().sysFile.empty())) {
    FinalCleanup();
    return rc;
  }
  g_activity = Options().resume ? "loading the resume files" : "preparing the target";
  if (const int rc = RunResumeSetup(); rc != 0) {
    FinalCleanup();
    return ToExitCode(rc);
  }
  if (const int rc = RunValidation(); rc != 0) {
    FinalCleanup();
    return rc;
  }
  g_activity = "preparing the target";
  RunSchemaPreparation();
  RunTruncation(steps);
  if (const int rc = RunConversionSteps(steps); rc != 0) {
    FinalCleanup();
    return rc;
  }
  g_activity = "updating quantities";
  RunQuantityUpdate();
  g_activity = "finishing the target";
  RunFinish();

  DestroyIdHashTable();
  FinalCleanup();
  LogMessage("End Time: %s\n", AsctimeText(std::time(nullptr)).c_str());
  LogMessage("\nDuvodu Time: %s\n", KvFormatElapsed(std::difftime(std::time(nullptr), start)));
  if (const int32_t broken = BrokenTextCount(); broken > 0)
    LogMessage("Error: %d text(s) of the old database could not be read whole (see the warnings above).\n",
               static_cast<int>(broken));
  WaitAtEnd("\n\nPress any key\n");
  return BrokenTextCount() > 0 ? 1 : 0;
}

int RunProgram(int argc, char** argv, std::span<const ConversionStep> steps) {
  SQLRegisterOdbcBackEnd();
  SQLRegisterOracleBackEnd();
  auto connection = std::make_unique<SQLConnection>(true, SQLDbms::Oracle, false);
  if (argc < 3 || std::strchr(argv[1], '?')) {
    PrintUsage();
    return 1;
  }
  KvInitBaseTime();
  const std::time_t start = std::time(nullptr);
  RestartPhaseTimer();
  KvCommandLine commandLine(argc, argv, '/', ':', false);
  std::string error;
  if (!CheckOptionNames(argc, argv, &error) || !ParseOptions(commandLine, &error)) {
    ConsoleText(error);
    return 1;
  }
  // The connection reads its options from this copy; the password leaves
  // the process's argument vector.
  const std::vector<std::string> arguments(argv, argv + argc);
  std::vector<const char*> argumentPointers;
  for (const std::string& a : arguments) argumentPointers.push_back(a.c_str());
  argumentPointers.push_back(nullptr);
  BlankPasswordArguments(argc, argv);
  bool logNotRegular = false;
  if (!Options().logFile.empty() && !OpenLogFile(Options().logFile, &logNotRegular) && logNotRegular) return 1;
  InstallInterruptHandlers(LogFileDescriptor());
  SetResumeMessageSink(LogText);
  SetIdMapElementCodeSource(GetElementCode);

  LogMessage("%s\n", std::string(59, '-').c_str());
  LogMessage("Build number: %s\n", GetProgramVersion().c_str());
  LogMessage("Start Time: %s\n", AsctimeText(start).c_str());
  WarnUnreadSecondArgument(argc, argv);
  if (!PrepareLogDirectory()) return 1;
  OpenErrorLog();
  InitLegacyComponents();

  // Checked and opened under one name: with forward slashes.
  std::string schema = argv[1];
  NormalizeSchemaPath(schema);
  if (const int fd = OpenRegularFile(schema + ".dbd", O_RDONLY); fd >= 0) {
    ::close(fd);
  } else {
    LogMessage("Invalid schema file name (%s). Use /? to display help.\n", (std::string(argv[1]) + ".dbd").c_str());
    FinalCleanup();
    return 1;
  }

  // One run at a time in this log directory (where the resume files are).
  if (!LockLogDirectory(GetLogDirectory(), &error)) {
    LogText(error);
    FinalCleanup();
    return 1;
  }

  try {
    return RunPhases(argc, argumentPointers.data(), schema, *connection, steps, start);
  } catch (const ResumeSaveError& e) {
    // The previous resume files are whole: keep them for /RESUME.
    FailWithException(e, false);
  } catch (const KvException& e) {
    FailWithException(e, true);
  } catch (const std::bad_alloc&) {
    FailWithException(KvException("Error! Out of memory: an allocation failed while " + g_activity + ".", false), true);
  } catch (...) {
    FailUnknown();
  }
}

}  // namespace

int32_t ResumePoint() { return g_resumePoint; }

void SetRunActivity(std::string activity) { g_activity = std::move(activity); }

int RunDuvodu(int argc, char** argv, std::span<const ConversionStep> steps) {
  try {
    const int code = RunProgram(argc, argv, steps);
    // A log that lost text must not look like a whole one.
    return code == 0 && LogWriteFailed() ? 1 : code;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Error! Out of memory: an allocation failed while starting.\n");
  } catch (const KvException& e) {
    // Before the protected region (configuration, error logs).
    std::fprintf(stderr, "%s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception in main()\n");
  }
  return 1;
}
