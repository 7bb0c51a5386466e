// A stand-in Oracle server for tests: a temporary folder with the data
// directory and the stand-in's data-source file, selected through
// KV_OCI7_STANDIN_CONFIG; the client library variable of the back end points
// at the stand-in build that KV_OCI7_STANDIN_LIBRARY names.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "sqlengine/Admin.h"
#include "sqlengine/Session.h"

namespace oci7standin {

struct TestOracleServer {
  static constexpr const char* kDataSource = "standin";
  static constexpr const char* kUser = "planner";
  static constexpr const char* kPassword = "Secret1";
  std::string folder, dataDirectory, configPath, library;

  static TestOracleServer& Get() {
    static TestOracleServer server = Make();
    return server;
  }

  // A new empty database that the data source "standin" now resolves to,
  // with the data source's further settings (lines such as "RealServer=yes").
  std::string FreshDatabase(const std::string& settings = "") {
    const std::string name = "db" + std::to_string(++databases_);
    sqlengine::CreateDatabase(dataDirectory, name);
    database = name;
    Configure(settings);
    return name;
  }

  // The data source "standin" on the current database with these settings.
  void Configure(const std::string& settings) const {
    std::ofstream(configPath) << "; test data sources\n[" << kDataSource << "]\nDataDirectory=" << dataDirectory
                              << "\nDatabase=" << database << "\nTrace=" << folder << "/trace.log\n"
                              << settings;
  }

  // A session of the fixture on the current database, outside the client library.
  std::unique_ptr<sqlengine::Session> Open() const {
    return sqlengine::Session::Open(sqlengine::OracleDialect(),
                                    sqlengine::SessionOptions{dataDirectory, database, kUser, kPassword, ""});
  }

  std::string database;

 private:
  int databases_ = 0;

  static TestOracleServer Make() {
    const char* library = std::getenv("KV_OCI7_STANDIN_LIBRARY");
    if (!library || !*library) throw std::runtime_error("KV_OCI7_STANDIN_LIBRARY names no stand-in library");
    char tmpl[] = "/tmp/orXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary folder");
    TestOracleServer s;
    s.folder = tmpl;
    s.library = library;
    s.dataDirectory = s.folder + "/data";
    s.configPath = s.folder + "/datasources.ini";
    std::filesystem::create_directory(s.dataDirectory);
    sqlengine::AddLogin(s.dataDirectory, kUser, kPassword);
    setenv("KV_OCI7_STANDIN_CONFIG", s.configPath.c_str(), 1);
    setenv("KV_ORACLE_CLIENT_LIBRARY", library, 1);
    return s;
  }
};

}  // namespace oci7standin
