/*
 * Each test gets a fresh recording server, and the process-wide log sink and seam hooks are
 * pointed at the fixture's own strings and config map. A test fills config if it needs settings,
 * calls Connect, drives the connection, then reads the server's recorded calls, log and console.
 * Since the hooks capture the fixture itself, TearDown has to take them out again before the
 * object goes away.
 */
#pragma once
// A connected connection on a fresh recording server, with the log and the
// console captured.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "KVCORELogSink.h"
#include "SQLConnection.h"
#include "SQLRecordingBackEnd.h"
#include "SQLSeamHooks.h"

// Keeps the log's lines for the test to read.
class CaptureSink : public KvLogSink {
 public:
  explicit CaptureSink(std::string& out) : out_(out) {}
  void WriteLine(const std::string& text) override { out_ += text + "\n"; }
  void WriteLine(int value) override { out_ += std::to_string(value) + "\n"; }
  void Write(const std::string& text) override { out_ += text; }

 private:
  std::string& out_;
};

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_shared<SQLRecordingServer>();
    server->Install();
    previousSink_ = KvExchangeLogSink(&sink_);
    SQLSeamHooks hooks;
    hooks.console = [this](const std::string& s) { console += s; };
    // A path absent from the map returns false and leaves value untouched, so a test sees a
    // setting as missing unless it put it there.
    hooks.config = [this](const std::string& path, std::string& value) {
      auto it = config.find(path);
      if (it == config.end()) return false;
      value = it->second;
      return true;
    };
    SQLSetSeamHooks(hooks);
  }
  void TearDown() override {
    // The connection goes first, while the sink and hooks are still in place for whatever its
    // destructor writes.
    connection.reset();
    SQLSetSeamHooks({});
    KvExchangeLogSink(previousSink_);
  }
  SQLConnection& Connect(SQLDbms dbms) {
    connection = std::make_unique<SQLConnection>(true, dbms, false);
    // One Connect may log on more than once, for the main and the child connection. The count
    // taken beforehand is the index of the first new Logon: with 2 already recorded, at(2) is the
    // main one.
    size_t before = server->Count("Logon");
    connection->Connect("planner", "secret", "recording", dbms == SQLDbms::SqlServer ? "scheduler" : "");
    main = server->CallsOf("Logon").at(before).connection;
    return *connection;
  }
  // Calls of the main connection (the one Connect logged on first).
  std::vector<SQLRecordedCall> MainCalls(const std::string& op) const {
    std::vector<SQLRecordedCall> out;
    for (const auto& c : server->CallsOf(op))
      if (c.connection == main) out.push_back(c);
    return out;
  }

  std::shared_ptr<SQLRecordingServer> server;
  std::unique_ptr<SQLConnection> connection;
  std::map<std::string, std::string> config;
  std::string log, console;
  int main = 1;

 private:
  CaptureSink sink_{log};
  KvLogSink* previousSink_ = nullptr;
};

inline const SQLDbms kBothDbms[] = {SQLDbms::Oracle, SQLDbms::SqlServer};
inline const char* DbmsName(SQLDbms d) { return d == SQLDbms::Oracle ? "Oracle" : "SqlServer"; }
