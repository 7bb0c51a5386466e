// A fresh target database of the SQL Server stand-in per test, a copy of the
// build's empty target, with a connection to it through ODBC and a log sink
// that keeps every report.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KVCORELogSink.h"
#include "SQLConnection.h"
#include "SQLOdbcBackEnd.h"
#include "SQLSeamHooks.h"
#include "odbcstandin/TestDataSources.h"
#include "sqlengine/Session.h"
#include "targetschema/EmptyTarget.h"

class RecordingLogSink : public KvLogSink {
 public:
  void WriteLine(const std::string& text) override { lines.push_back(text); }
  void WriteLine(int value) override { lines.push_back(std::to_string(value)); }
  void Write(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class TargetDatabase : public ::testing::Test {
 protected:
  static constexpr const char* kDatabase = "target";

  void SetUp() override {
    const auto& ds = odbcstandin::TestDataSources::Get();
    targetschema::CopyEmptyTarget("sqlserver", ds.dataDirectory, kDatabase);
    server_ = sqlengine::Session::Open(sqlengine::SqlServerDialect(),
                                       {ds.dataDirectory, kDatabase, odbcstandin::TestDataSources::kUser,
                                        odbcstandin::TestDataSources::kPassword, ""});
    SQLRegisterOdbcBackEnd();
    // Reports go to the core library's log sink (log_); the console stays quiet.
    SQLSeamHooks hooks;
    hooks.console = [](const std::string&) {};
    SQLSetSeamHooks(hooks);
    connection_ = std::make_unique<SQLConnection>(true, SQLDbms::SqlServer, false);
    connection_->Connect(odbcstandin::TestDataSources::kUser, odbcstandin::TestDataSources::kPassword,
                         odbcstandin::TestDataSources::kDsn, kDatabase);
    previousSink_ = KvExchangeLogSink(&log_);
    traceStart_ = Trace().size();
  }
  void TearDown() override {
    KvExchangeLogSink(previousSink_);
    connection_.reset();
    SQLSetSeamHooks({});
    server_.reset();
    Remove();
  }
  // What the stand-in received since the test began.
  std::string TraceSinceStart() const { return Trace().substr(traceStart_); }
  static std::string Trace() {
    std::stringstream text;
    text << std::ifstream(odbcstandin::TestDataSources::Get().tracePath).rdbuf();
    return text.str();
  }
  // The trace lines holding `word` (case-insensitive).
  std::vector<std::string> TracedWith(const std::string& word) const {
    std::vector<std::string> out;
    std::istringstream in(TraceSinceStart());
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    for (std::string line; std::getline(in, line);)
      if (lower(line).find(lower(word)) != std::string::npos) out.push_back(line.substr(line.find("] ") + 2));
    return out;
  }
  std::string QueryText(const std::string& sql) {
    auto st = server_->Prepare(sql);
    if (!st->Step() || st->ColumnKind(0) == sqlengine::ValueKind::Null) return "<none>";
    return std::string(st->ColumnText(0));
  }
  void Exec(const std::string& sql) { server_->Execute(sql); }

  RecordingLogSink log_;
  std::unique_ptr<SQLConnection> connection_;
  std::unique_ptr<sqlengine::Session> server_;

 private:
  static void Remove() {
    const auto& dir = odbcstandin::TestDataSources::Get().dataDirectory;
    std::filesystem::remove(dir + "/" + kDatabase + ".sqlite");
    std::filesystem::remove(dir + "/" + kDatabase + ".sequence.sqlite");
  }
  KvLogSink* previousSink_ = nullptr;
  size_t traceStart_ = 0;
};
