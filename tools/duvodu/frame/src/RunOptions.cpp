/*
 * Turns the command line into the run's options and prints the usage text. RunProgram parses
 * before it opens the log, the old database or the connection, so a refused option ends the run
 * with nothing changed. The batch size is kept twice: in the options and in BatchSize, which the
 * usage text quotes.
 */
#include "RunOptions.h"

#include <string>

#include "ConversionLog.h"
#include "ConversionRun.h"
#include "KVCORECommandLine.h"

namespace duvodu {

// Fills `o` before the range check, so a failed return leaves the refused batch size in it, while
// BatchSize keeps its earlier value.
Status ParseOptions(const KvCommandLine& commandLine, ConversionOptions& o) {
  o.autoCommit = !commandLine.Has("NOAUTOCOMMIT");
  o.batchSize = commandLine.GetInt("batchsize", 1000);
  o.resume = commandLine.Has("RESUME");
  o.sysFile = commandLine.GetString("sys", "");
  o.logFile = commandLine.GetString("log", "");
  o.sysOnly = commandLine.Has("SYSONLY");
  // Each batched insert holds BatchSize rows of every bound column: beyond
  // the limit a mistyped number would exhaust memory mid-run.
  if (o.batchSize < 1 || o.batchSize > kMaxBatchSize) {
    // Quotes the option as text, since the parsed number may not show what was typed.
    return Status::Failed("Invalid batch size (" + commandLine.GetString("batchsize", "") +
                          "): /BATCHSIZE: needs a number from 1 to " + std::to_string(kMaxBatchSize) + ".\n");
  }
  BatchSize = o.batchSize;
  return Status::Ok();
}

void PrintUsage() {
  // RunProgram prints this before ParseOptions runs, so the bracketed size is the one in force
  // without /BATCHSIZE.
  const std::string lines[] = {
      "USAGE : <Executable Name> <Network Database Schema> <system parameters file> [Options]",
      "Option list:",
      " <Ulv IV - Schema version>          - Ulvar IV DB Schema file.",
      " /SYS:<Ulv IV - System Params>      - Ulvar IV ulvar.sys.",
      " /DSN:<datasource name>             - The Data Source Name.",
      " /USER:<user name>                  - The Database User Name.",
      " /PSW:<user password>               - The Database User Passwork.",
      " /DB:<Database Name>                - The Database to Log On (SQLServer only).",
      " /BATCHSIZE:<batch size>            - Batch size for database batching. [" + std::to_string(BatchSize) + "]",
      " /NOAUTOCOMMIT                      - Autocommit of SQL requests.",
      " /RESUME                            - Resuming of revise procedure after crash.",
      " /DBTYPE:<ORACLE/SQLSERVER>         - Output database type. [ORACLE]",
      " /SYSONLY                           - Duvodu only the Ulvar IV ulvar.sys ",
      "                                      given with the /SYS: parameter.",
  };
  for (const std::string& line : lines) ConsoleText(line + "\n");
}

}  // namespace duvodu
