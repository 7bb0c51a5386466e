// Rows of a five-column table inserted two ways, side by side: through
// SQLBatchInsert and the unixODBC driver manager into the SQL Server stand-in,
// in batches of 1, 100, 1000 and 10000 rows, and with the SQLite C API
// directly (one prepared statement stepped per row; the batch size does not
// apply to it). Both sides write one transaction into a fresh database.
//
// Each run measures both sides, the first side alternating from one run to
// the next, so that neither always meets the warmer cache or the quieter
// moment of a shared machine. Rates are rows per second of the process's CPU
// time (the stand-in runs inside the process); the wall-clock ratio is shown
// beside it. The closing table gives, per batch size, the median of the runs
// and the spread of the ratio.
//
//   odbcinsert_bench [--rows=N] [benchmark flags, e.g. --benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "SQLBatch.h"
#include "SQLConnection.h"
#include "SQLOdbcBackEnd.h"
#include "odbcstandin/TestDataSources.h"
#include "sqlengine/Session.h"

using odbcstandin::TestDataSources;

namespace {

int g_rows = 1000000;
constexpr const char* kTable =
    "CREATE TABLE T_BENCH (ID INTEGER NOT NULL, NAME VARCHAR(30) NOT NULL, QTY FLOAT, STAMP DATETIME, CODE INTEGER)";

struct Times {
  double cpu = 0, wall = 0;
};

// The process's CPU time and the wall clock around a side's inserts.
class Stopwatch {
 public:
  Stopwatch() : cpu_(Cpu()), wall_(std::chrono::steady_clock::now()) {}
  Times Elapsed() const {
    return {Cpu() - cpu_, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count()};
  }

 private:
  static double Cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  double cpu_;
  std::chrono::steady_clock::time_point wall_;
};

// The connection's progress lines go to standard output; kept out of the tables.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::close(null);
    }
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      ::dup2(saved_, STDOUT_FILENO);
      ::close(saved_);
    }
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  ~Sqlite() {
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  void Check(int rc, int want) const {
    if (rc != want) throw std::runtime_error(sqlite3_errmsg(db));
  }
};

std::unique_ptr<sqlengine::Session> OpenSession(const char* name) {
  const auto& ds = TestDataSources::Get();
  return sqlengine::Session::Open(sqlengine::SqlServerDialect(),
                                  {ds.dataDirectory, name, TestDataSources::kUser, TestDataSources::kPassword, ""});
}

std::string FreshDatabase(const char* name) {
  const auto& ds = TestDataSources::Get();
  std::filesystem::remove(ds.dataDirectory + "/" + name + ".sqlite");
  std::filesystem::remove(ds.dataDirectory + "/" + name + ".sequence.sqlite");
  ds.CreateDatabase(name);
  OpenSession(name)->Execute(kTable);
  return ds.dataDirectory + "/" + name + ".sqlite";
}

// Every row must have arrived, each with its own values, for a rate to mean anything.
void CheckRows(const char* name) {
  auto s = OpenSession(name);
  auto q = s->Prepare("SELECT COUNT(*), COUNT(DISTINCT STAMP), SUM(ID), MIN(NAME), MAX(CODE) FROM T_BENCH");
  q->Step();
  const auto n = static_cast<std::int64_t>(g_rows);
  if (q->ColumnInt64(0) != n || q->ColumnInt64(1) != n || q->ColumnInt64(2) != n * (n + 1) / 2 ||
      q->ColumnText(3) != "item 0" || q->ColumnInt64(4) != std::min<std::int64_t>(n - 1, 96))
    throw std::runtime_error(std::string("rows missing or wrong in ") + name);
}

Times ThroughOdbc(int batchSize) {
  FreshDatabase("bench_odbc");
  SQLRegisterOdbcBackEnd();
  SQLConnection c(true, SQLDbms::SqlServer, true);
  {
    QuietStdout quiet;
    c.Connect(TestDataSources::kUser, TestDataSources::kPassword, TestDataSources::kDsn, "bench_odbc");
  }
  Stopwatch watch;
  int32_t id = 0, code = 0;
  char name[31] = {};
  double qty = 0;
  SQLTime stamp = 0;
  {
    SQLBatchInsert batch(&c);
    batch.AddTable("T_BENCH");
    batch.SetInt("ID", &id);
    batch.SetString("NAME", name, 30);
    batch.SetDouble("QTY", &qty);
    batch.SetTime("STAMP", &stamp);
    batch.SetInt("CODE", &code);
    for (int i = 0; i < g_rows; ++i) {
      id = i + 1;
      code = i % 97;
      qty = i * 0.5;
      stamp = 946684799 + i;
      std::snprintf(name, sizeof name, "item %d", i);
      batch.AddRow(batchSize);
    }
    batch.Flush();
  }
  c.Commit();
  const Times t = watch.Elapsed();
  {
    QuietStdout quiet;
    c.Close();
  }
  CheckRows("bench_odbc");
  return t;
}

Times DirectSqlite() {
  const std::string file = FreshDatabase("bench_direct");
  Sqlite s;
  s.Check(sqlite3_open(file.c_str(), &s.db), SQLITE_OK);
  Stopwatch watch;
  s.Check(sqlite3_exec(s.db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  s.Check(sqlite3_prepare_v2(s.db, "INSERT INTO T_BENCH (ID, NAME, QTY, STAMP, CODE) VALUES (?, ?, ?, ?, ?)", -1, &s.st,
                             nullptr),
          SQLITE_OK);
  char name[31], stamp[24];
  for (int i = 0; i < g_rows; ++i) {
    const time_t t = 946684799 + i;
    struct tm f;
    gmtime_r(&t, &f);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &f);
    const int n = std::snprintf(name, sizeof name, "item %d", i);
    sqlite3_bind_int(s.st, 1, i + 1);
    sqlite3_bind_text(s.st, 2, name, n, SQLITE_TRANSIENT);
    sqlite3_bind_double(s.st, 3, i * 0.5);
    sqlite3_bind_text(s.st, 4, stamp, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.st, 5, i % 97);
    s.Check(sqlite3_step(s.st), SQLITE_DONE);
    sqlite3_reset(s.st);
  }
  s.Check(sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  const Times t = watch.Elapsed();
  CheckRows("bench_direct");
  return t;
}

struct Round {
  double odbcRate, directRate, ratio, wallRatio;
};
std::map<int, std::vector<Round>> g_rounds;  // by batch size
int g_runs = 0;

void Sweep(benchmark::State& state) {
  const int batchSize = static_cast<int>(state.range(0));
  for (auto _ : state) {
    try {
      const bool odbcFirst = g_runs++ % 2 == 0;
      Times direct, odbc;
      if (odbcFirst) {
        odbc = ThroughOdbc(batchSize);
        direct = DirectSqlite();
      } else {
        direct = DirectSqlite();
        odbc = ThroughOdbc(batchSize);
      }
      state.SetIterationTime(odbc.wall);
      const Round r{g_rows / odbc.cpu, g_rows / direct.cpu, odbc.cpu / direct.cpu, odbc.wall / direct.wall};
      g_rounds[batchSize].push_back(r);
      state.counters["odbc_rows_per_s"] = r.odbcRate;
      state.counters["direct_rows_per_s"] = r.directRate;
      state.counters["direct_over_odbc"] = r.ratio;
      state.counters["wall_ratio"] = r.wallRatio;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintSummary() {
  if (g_rounds.empty()) return;
  double load[3] = {};
  const int loads = getloadavg(load, 3);
  std::printf("\n%d rows per side and run; CPU time; load average now %.1f\n", g_rows, loads > 0 ? load[0] : -1.0);
  std::printf("%8s %6s %16s %16s %24s %12s\n", "batch", "runs", "ODBC rows/s", "direct rows/s",
              "direct / ODBC med (min-max)", "wall ratio");
  for (const auto& [batch, rounds] : g_rounds) {
    std::vector<double> odbc, direct, ratio, wall;
    for (const Round& r : rounds) {
      odbc.push_back(r.odbcRate);
      direct.push_back(r.directRate);
      ratio.push_back(r.ratio);
      wall.push_back(r.wallRatio);
    }
    char spread[64];
    std::snprintf(spread, sizeof spread, "%.2f (%.2f-%.2f)", Median(ratio),
                  *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
    std::printf("%8d %6zu %16.0f %16.0f %24s %12.2f\n", batch, rounds.size(), Median(odbc), Median(direct), spread,
                Median(wall));
  }
  std::printf("goal: direct / ODBC at most 2 at a batch of 1000\n");
}

}  // namespace

BENCHMARK(Sweep)->ArgName("batch")->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

int main(int argc, char** argv) {
  // --rows=N is this benchmark's own; the rest goes to the library.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--rows=", 7) == 0) {
      char* end = nullptr;
      const long n = std::strtol(argv[i] + 7, &end, 10);
      if (*end != '\0' || n < 1 || n > 100000000) {
        std::fprintf(stderr, "odbcinsert_bench: --rows takes a number from 1 to 100000000\n");
        return 2;
      }
      g_rows = static_cast<int>(n);
      continue;
    }
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
