// Test data sources for the SQL Server stand-in: a temporary folder with its
// own odbcinst.ini and odbc.ini, selected through ODBCSYSINI and ODBCINI, so
// nothing touches the system's ODBC configuration. Set up once per process,
// before the first driver-manager call (the driver manager reads the files
// once).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "sqlengine/Admin.h"

namespace odbcstandin {

struct TestDataSources {
  std::string folder;         // holds the ini files, the trace and the data directory
  std::string dataDirectory;  // the stand-in server's databases and logins
  std::string tracePath;
  // Data sources: "standin" (Microsoft SQL Server), "otherdbms" (another DBMS name) and
  // "mixedcase" (the right name in other letter case).
  static constexpr const char* kDsn = "standin";
  static constexpr const char* kOtherDsn = "otherdbms";
  static constexpr const char* kMixedCaseDsn = "mixedcase";  // reports "microsoft SQL server"
  // As a real server and its Linux driver answer: narrow text in UTF-8, SQL_CHAR padded.
  static constexpr const char* kRealServerDsn = "realserver";
  // A driver whose commit closes the open cursors.
  static constexpr const char* kCommitClosesDsn = "commitcloses";
  // A database with the filegroup PRIMARY alone.
  static constexpr const char* kPrimaryOnlyDsn = "primaryonly";
  static constexpr const char* kDatabase = "scheduler";
  static constexpr const char* kUser = "sa";
  static constexpr const char* kPassword = "Secret1";

  // The driver's path comes from KV_ODBC_STANDIN_DRIVER, else from the build.
  static const TestDataSources& Get() {
    static TestDataSources sources = Make();
    return sources;
  }

  // A new empty database in the data directory.
  void CreateDatabase(const std::string& name) const { sqlengine::CreateDatabase(dataDirectory, name); }
  void AddLogin(const std::string& user, const std::string& password) const {
    sqlengine::AddLogin(dataDirectory, user, password);
  }

 private:
  static TestDataSources Make() {
    const char* driver = std::getenv("KV_ODBC_STANDIN_DRIVER");
#ifdef KV_ODBC_STANDIN_DRIVER_PATH
    if (!driver || !*driver) driver = KV_ODBC_STANDIN_DRIVER_PATH;
#endif
    if (!driver || !*driver) throw std::runtime_error("KV_ODBC_STANDIN_DRIVER names no driver");
    char tmpl[] = "/tmp/odXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary folder");
    TestDataSources s;
    s.folder = tmpl;
    // Removed when the process ends normally (a forked child leaving by _exit keeps it).
    static std::string made;
    made = s.folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    s.dataDirectory = s.folder + "/data";
    s.tracePath = s.folder + "/trace.log";
    std::filesystem::create_directory(s.dataDirectory);
    sqlengine::CreateDatabase(s.dataDirectory, kDatabase);
    sqlengine::AddLogin(s.dataDirectory, kUser, kPassword);
    std::ofstream(s.folder + "/odbcinst.ini")
        << "[SQL Server stand-in]\nDescription=SQL Server stand-in over SQLite\nDriver=" << driver << "\n";
    std::ofstream(s.folder + "/odbc.ini")
        << "[" << kDsn << "]\nDriver=SQL Server stand-in\nDataDirectory=" << s.dataDirectory
        << "\nDatabase=" << kDatabase << "\nTrace=" << s.tracePath << "\n\n[" << kOtherDsn
        << "]\nDriver=SQL Server stand-in\nDataDirectory=" << s.dataDirectory << "\nDatabase=" << kDatabase
        << "\nDbmsName=Sybase SQL Anywhere\nTrace=" << s.tracePath << "\n\n[" << kMixedCaseDsn
        << "]\nDriver=SQL Server stand-in\nDataDirectory=" << s.dataDirectory << "\nDatabase=" << kDatabase
        << "\nDbmsName=microsoft SQL server\nTrace=" << s.tracePath << "\n\n[" << kRealServerDsn
        << "]\nDriver=SQL Server stand-in\nDataDirectory=" << s.dataDirectory << "\nDatabase=" << kDatabase
        << "\nRealServer=Yes\nClientCharset=UTF-8\nTrace=" << s.tracePath << "\n\n[" << kCommitClosesDsn
        << "]\nDriver=SQL Server stand-in\nDataDirectory=" << s.dataDirectory << "\nDatabase=" << kDatabase
        << "\nCursorCommitBehavior=Close\nTrace=" << s.tracePath << "\n\n[" << kPrimaryOnlyDsn
        << "]\nDriver=SQL Server stand-in\nDataDirectory=" << s.dataDirectory << "\nDatabase=" << kDatabase
        << "\nFilegroups=PRIMARY\nTrace=" << s.tracePath << "\n";
    setenv("ODBCSYSINI", s.folder.c_str(), 1);
    setenv("ODBCINI", (s.folder + "/odbc.ini").c_str(), 1);
    return s;
  }
};

}  // namespace odbcstandin
