// One million rows of a five-column table: through SQLBatchInsert (batches of
// 1000) and the unixODBC driver manager into the SQL Server stand-in, beside
// the same rows inserted with the SQLite C API directly (one prepared
// statement, one transaction). Reports rows per second of each and the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "SQLBatch.h"
#include "SQLConnection.h"
#include "SQLOdbcBackEnd.h"
#include "odbcstandin/TestDataSources.h"
#include "sqlengine/Session.h"

using odbcstandin::TestDataSources;

namespace {

constexpr int kRows = 1000000;
constexpr int kBatch = 1000;
constexpr const char* kTable =
    "CREATE TABLE T_BENCH (ID INTEGER NOT NULL, NAME VARCHAR(30) NOT NULL, QTY FLOAT, STAMP DATETIME, CODE INTEGER)";
double odbcRate = 0, directRate = 0;

// Every row must have arrived for a rate to mean anything.
void CheckRows(benchmark::State& state, const char* name) {
  const auto& ds = TestDataSources::Get();
  auto s = sqlengine::Session::Open(sqlengine::SqlServerDialect(),
                                    {ds.dataDirectory, name, TestDataSources::kUser, TestDataSources::kPassword, ""});
  auto count = s->Prepare("SELECT COUNT(*), COUNT(DISTINCT STAMP) FROM T_BENCH");
  count->Step();
  if (count->ColumnInt64(0) != kRows || count->ColumnInt64(1) != kRows) state.SkipWithError("rows missing");
}

std::string FreshDatabase(const char* name) {
  const auto& ds = TestDataSources::Get();
  std::filesystem::remove(ds.dataDirectory + "/" + name + ".sqlite");
  std::filesystem::remove(ds.dataDirectory + "/" + name + ".sequence.sqlite");
  ds.CreateDatabase(name);
  auto s = sqlengine::Session::Open(sqlengine::SqlServerDialect(),
                                    {ds.dataDirectory, name, TestDataSources::kUser, TestDataSources::kPassword, ""});
  s->Execute(kTable);
  return ds.dataDirectory + "/" + name + ".sqlite";
}

void ThroughOdbc(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FreshDatabase("bench_odbc");
    SQLRegisterOdbcBackEnd();
    SQLConnection c(true, SQLDbms::SqlServer, true);
    c.Connect(TestDataSources::kUser, TestDataSources::kPassword, TestDataSources::kDsn, "bench_odbc");
    state.ResumeTiming();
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
      for (int i = 0; i < kRows; ++i) {
        id = i + 1;
        code = i % 97;
        qty = i * 0.5;
        stamp = 946684799 + i;
        std::snprintf(name, sizeof name, "item %d", i);
        batch.AddRow(kBatch);
      }
      batch.Flush();
    }
    c.Commit();
    state.PauseTiming();
    CheckRows(state, "bench_odbc");
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void DirectSqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = FreshDatabase("bench_direct");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO T_BENCH (ID, NAME, QTY, STAMP, CODE) VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr);
    char name[31], stamp[24];
    for (int i = 0; i < kRows; ++i) {
      const time_t t = 946684799 + i;
      struct tm f;
      gmtime_r(&t, &f);
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &f);
      const int n = std::snprintf(name, sizeof name, "item %d", i);
      sqlite3_bind_int(st, 1, i + 1);
      sqlite3_bind_text(st, 2, name, n, SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 3, i * 0.5);
      sqlite3_bind_text(st, 4, stamp, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 5, i % 97);
      if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(db);
    CheckRows(state, "bench_direct");
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// Keeps each benchmark's measured rate for the ratio.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      const auto it = r.counters.find("rows_per_s");
      if (it == r.counters.end()) continue;
      (r.benchmark_name().find("ThroughOdbc") != std::string::npos ? odbcRate : directRate) = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(ThroughOdbc)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(DirectSqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (odbcRate > 0 && directRate > 0)
    std::printf(
        "SQLBatchInsert over ODBC: %.0f rows/s; SQLite C API: %.0f rows/s; direct / ODBC = %.2f (goal: at most 2)\n",
        odbcRate, directRate, directRate / odbcRate);
  benchmark::Shutdown();
  return 0;
}
