// The program: start-up (options, log, error logs, the old database's
// components, the locks), the phases in their order inside the protected
// region, and the top-level handlers.
#include <fcntl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ConversionLog.h"
#include "RunOptions.h"
#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "KVCOREBaseTime.h"
#include "KVCOREConsole.h"
#include "KVCOREDate.h"
#include "KVCORELogSink.h"
#include "KVCORECommandLine.h"
#include "KVCOREError.h"
#include "KVCOREException.h"
#include "KVCOREExit.h"
#include "KVCOREUtil.h"
#include "KvDbUtilities.h"
#include "Notes.h"
#include "RegularFile.h"
#include "ResumeSet.h"
#include "RunPhases.h"
#include "RunPreparation.h"
#include "RunSignals.h"
#include "RunStartup.h"
#include "SQLConnection.h"
#include "SQLOdbcBackEnd.h"
#include "SQLOracleBackEnd.h"
#include "StepEngine.h"
#include "TargetTables.h"
#include "tdd_records.h"
#include "SavePoints.h"

namespace duvodu {

namespace {

// glibc raises its mmap threshold, and with it the heap's trim threshold, to
// the size of each large block freed (up to 32 MiB): after the lists a step
// keeps for a later one and the tables of a finished step are freed, later
// large blocks come from the heap and what they free there stays resident
// (18 MiB more at the peak of a 3 M record run). A fixed threshold maps
// every large block on its own and gives it back to the system when freed.
void KeepLargeBlocksMapped() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

std::string& SchemaArgument() {
  static std::string* schema = new std::string;  // read by the fatal handler's hook until the process ends
  return *schema;
}

// The engine's user for the old database's activity file.
constexpr const char* kOldDatabaseUser = "YJTVJUWOEMY6";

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
  setenv("DBUSERID", kOldDatabaseUser, 1);
  tdd_init();
}

void NormalizeSchemaPath(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }

const char* DbmsText(SQLDbms dbms) { return dbms == SQLDbms::SqlServer ? "SQLSERVER" : "ORACLE"; }

// Proved free in the resume folder before anything changes: the set, the
// point and the id map of the first steps (entries of a few bytes each).
constexpr size_t kFirstSaveRoom = size_t(1) << 20;

// Descriptors a run of a small old database holds at once beyond the
// standard streams (the log, the lock, the error logs, the dictionary and
// data files, the connection's files); measured, not a bound: a database of
// more files needs more, and its opens name the shortage themselves.
constexpr int kDescriptorsNeeded = 16;

// The old engine's reports reach the conversion log too (the fatal handler
// writes them to standard error); a path too long for it gets its limits.
void EngineReportToLog(const char* format, const char*, int, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  LogFileOnlyText(std::string("SYS ERR : ") + text + "\n");
  if (std::strncmp(text, "-35 ", 4) == 0) {
    const std::string& path = SchemaArgument();
    const size_t slash = path.find_last_of('/');
    const size_t folder = slash == std::string::npos ? 0 : slash, name = path.size() - (slash + 1);
    const std::string limits = "The old database's path " + path + " is too long for its engine: its folder has " +
                               std::to_string(folder) + " characters (at most 32), its name " + std::to_string(name) +
                               " (at most 11), and each data or key file's path must stay under 48. Run from the "
                               "database's folder with its bare name.\n";
    std::fputs(limits.c_str(), stderr);
    std::fflush(stderr);
    LogFileOnlyText(limits);
  }
}

// The phases inside the protected region.
Status RunPhases(ConversionRun& run, int argc, const char* const* argv, const std::string& schema,
                 SQLConnection& connection, std::span<const StepTableRow> steps, std::time_t start) {
  std::string& activity = run.Phases().activity;
  LogMessage("Opening database...\n");
  if (tdd_open(schema.c_str(), 0) != 0) {
    LogMessage("Unable to open the old database %s (status %d).\n", schema.c_str(),
               static_cast<int>(tdd_last_status()));
    FinalCleanup(run);
    return Status::Failed();
  }
  NoteOldDatabaseOpen(run);
  SetIdMapBucketCount(run.IdMapState(),
                      std::max(IdMapBucketCount(run.IdMapState()), static_cast<int32_t>(ComputeIdMapSize())));
  activity = "connecting";
  KvAtExit(CloseRunConnection, 1);
  connection.ConnectFromCommandLine(argc, argv);
  connection.SetAutoCommit(run.Options().autoCommit);
  // One run at a time on this target, whatever its log directory.
  Status marked = MarkTarget();
  if (marked.IsOk()) marked = CheckIndexStorage();
  if (!marked.IsOk()) {
    RefusalText(marked.Message());
    FinalCleanup(run);
    return marked;
  }
  const SQLConnectionOptions target = SQLResolveConnectionOptions(argc, argv);
  SetResumeOwner(ResumeOwnerOf(schema, DbmsText(target.dbms), target.dataSource, target.database));
  if (Status status = CheckResumeSetOfRun(run); !status.IsOk()) {
    FinalCleanup(run);
    return status;
  }
  CreateIdMap(run.IdMapState());

  if (Status status = RunSysParamRevision(run); !status.IsOk()) {
    FinalCleanup(run);
    return status;
  }
  activity = run.Options().resume ? "loading the resume files" : "preparing the target";
  if (Status status = RunResumeSetup(run); !status.IsOk()) {
    FinalCleanup(run);
    return status;
  }
  if (Status status = RunValidation(run); !status.IsOk()) {
    FinalCleanup(run);
    return status;
  }
  activity = "preparing the target";
  RunSchemaPreparation();
  RunTruncation(run, steps);
  if (Status status = RunConversionSteps(run, steps); !status.IsOk()) {
    FinalCleanup(run);
    return status;
  }
  // The old database is not walked again: what its engine keeps to spare
  // reads makes room for the quantities and the indexes.
  trv_release_kept();
  activity = "updating quantities";
  RunQuantityUpdate(run);
  activity = "finishing the target";
  // The conversion has ended and its resume files are gone: an interruption
  // from now on has nothing to resume.
  const bool filesGone = RunFinish(run).IsOk();
  const Status status = BrokenTextCount(run) > 0 || LogWriteFailed() ? Status::Failed() : Status::Ok();
  if (filesGone) SetInterruptExitCode(ExitCodeOf(status));

  DestroyIdMap(run.IdMapState());
  FinalCleanup(run);
  LogMessage("End Time: %s\n", AsctimeText(run.Now()).c_str());
  LogMessage("\nDuvodu Time: %s\n", KvFormatElapsed(std::difftime(run.Now(), start)));
  if (const int32_t broken = BrokenTextCount(run); broken > 0)
    LogMessage("Error: %d text(s) of the old database could not be read whole (see the warnings above).\n",
               static_cast<int>(broken));
  WaitAtEnd("\n\nPress any key\n");
  return status;
}

Status RunProgram(ConversionRun& run, int argc, char** argv, std::span<const StepTableRow> steps) {
  SQLRegisterOdbcBackEnd();
  SQLRegisterOracleBackEnd();
  auto connection = std::make_unique<SQLConnection>(true, SQLDbms::Oracle, false);
  if (argc < 3 || std::strchr(argv[1], '?')) {
    PrintUsage();
    return Status::Failed();
  }
  KvInitBaseTime();
  const std::time_t start = run.Now();
  run.RestartPhaseTimer();
  KvCommandLine commandLine(argc, argv, '/', ':', false);
  Status options = CheckOptionNames(argc, argv);
  if (options.IsOk()) options = ParseOptions(commandLine, run.Options());
  if (options.IsOk()) options = CheckOpenFileLimit(kDescriptorsNeeded);
  if (!options.IsOk()) {
    RefusalText(options.Message());
    return options;
  }
  // The connection reads its options from this copy; the password leaves
  // the process's argument vector.
  const std::vector<std::string> arguments(argv, argv + argc);
  std::vector<const char*> argumentPointers;
  for (const std::string& a : arguments) argumentPointers.push_back(a.c_str());
  argumentPointers.push_back(nullptr);
  BlankPasswordArguments(argc, argv);
  // A log named that is no regular file is refused; one that cannot be
  // opened otherwise leaves the run to the console (it said so).
  if (!run.Options().logFile.empty())
    if (Status log = OpenLogFile(run.Options().logFile); log.code() == Status::Code::kFailed) return log;
  InstallInterruptHandlers(LogFileDescriptor());
  SetResumeMessageSink(LogText);
  SetResumeRefusalSink(RefusalText);
  SetIdMapElementCodeSource(run.IdMapState(), GetElementCode);

  LogMessage("%s\n", std::string(59, '-').c_str());
  LogMessage("Build number: %s\n", GetProgramVersion().c_str());
  LogMessage("Start Time: %s\n", AsctimeText(start).c_str());
  // A log that cannot take its first lines ends the run before anything
  // changes (the reason is on standard error).
  if (LogWriteFailed()) return Status::Failed();
  WarnUnreadSecondArgument(argc, argv, run.Options());
  if (Status folder = PrepareLogDirectory(); !folder.IsOk()) {
    RefusalText(folder.Message());
    return folder;
  }
  OpenErrorLog();
  KvSetErrorHook(EngineReportToLog);
  InitLegacyComponents();

  // Checked and opened under one name: with forward slashes.
  std::string schema = argv[1];
  NormalizeSchemaPath(schema);
  SchemaArgument() = schema;
  FileDescriptor dictionary;
  if (Status opened = OpenRegularFile(schema + ".dbd", O_RDONLY, 0, &dictionary); !opened.IsOk()) {
    RefusalMessage("Invalid schema file name (%s). Use /? to display help.\n%s.\n",
                   (std::string(argv[1]) + ".dbd").c_str(), opened.Message().c_str());
    FinalCleanup(run);
    return Status::Failed();
  }
  dictionary.Reset();  // only proved readable: the engine opens it itself

  // One run at a time in this log directory (where the resume files are).
  Status folder = LockLogDirectory(run, GetLogDirectory());
  if (folder.IsOk()) folder = ProbeResumeFolder(ResumeFileDir(), kFirstSaveRoom);
  if (!folder.IsOk()) {
    RefusalText(folder.Message());
    FinalCleanup(run);
    return folder;
  }

  try {
    StopRunOnLogFailure(true);
    return RunPhases(run, argc, argumentPointers.data(), schema, *connection, steps, start);
  } catch (const ResumeSaveError& e) {
    // The previous resume files are whole: keep them for /RESUME.
    FailWithException(run, e, false);
  } catch (const LogWriteError& e) {
    // Those of the last save point, as they are.
    FailWithException(run, e, false);
  } catch (const KvException& e) {
    FailWithException(run, e, true);
  } catch (const std::bad_alloc&) {
    FailWithException(
        run, KvException("Error! Out of memory: an allocation failed while " + run.Phases().activity + ".", false),
        true);
  } catch (...) {
    FailUnknown(run);
  }
}

// A new run of the program with its resume files in use, never destroyed.
ConversionRun& ProgramRun(Env& env) {
  struct Program {
    explicit Program(Env& env) : run(env), inUse(run) {}
    ConversionRun run;
    ResumeFilesInUse inUse;
  };
  static std::vector<Program*>* programs = new std::vector<Program*>;  // used until the process ends
  programs->push_back(new Program(env));
  return programs->back()->run;
}

}  // namespace

int ExitCodeOf(const Status& status) {
  switch (status.code()) {
    case Status::Code::kOk:
    case Status::Code::kEnded:
      return 0;
    case Status::Code::kFailed:
    // A file's error that no phase turned into how the run ends: a failure.
    case Status::Code::kNotFound:
    case Status::Code::kCorruption:
    case Status::Code::kIOError:
      return 1;
    case Status::Code::kAborted:
      break;
  }
  return 255;
}

int RunDuvodu(int argc, char** argv, std::span<const StepTableRow> steps, Env& env) {
  KeepLargeBlocksMapped();
  // The program's run lives until the process ends: the exit callbacks and
  // the fatal handler close what it holds.
  ConversionRun& run = ProgramRun(env);
  try {
    const Status status = RunProgram(run, argc, argv, steps);
    // A log that lost text must not look like a whole one.
    const int code = ExitCodeOf(status);
    return code == 0 && LogWriteFailed() ? ExitCodeOf(Status::Failed()) : code;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Error! Out of memory: an allocation failed while starting.\n");
  } catch (const std::exception& e) {
    // Before the protected region (configuration, error logs).
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception in main()\n");
  }
  return 1;
}

}  // namespace duvodu
