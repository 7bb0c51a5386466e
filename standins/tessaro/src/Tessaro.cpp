// Tessaro stand-in: journals each call; with TESSARO_HOME a database "n" is
// the file <home>/n.tdb, and the operations copy and check those files.
#include "Tessaro.h"

#include <cstdio>
#include <string>

#include "StandinCalls.h"

#define TESSARO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

StandinCalls& Calls() {
  static StandinCalls calls("TESSARO");
  return calls;
}

std::string Text(const char* text) { return text ? text : ""; }

// The database's file, or "" after setting the error for a bad name.
std::string Database(const std::string& name) {
  if (!StandinCalls::SafeName(name)) {
    Calls().Fail("Invalid database name '" + name + "'.");
    return std::string();
  }
  return Calls().Home() + "/" + name + ".tdb";
}

// The database's file when it exists, else "" with the error set.
std::string ExistingDatabase(const std::string& name) {
  std::string path = Database(name);
  if (!path.empty() && !StandinCalls::Exists(path)) {
    Calls().Fail("Database '" + name + "' not found.");
    return std::string();
  }
  return path;
}

int Copy(const std::string& from, const std::string& to) {
  if (!StandinCalls::CopyFile(from, to)) return Calls().Fail("Cannot copy '" + from + "' to '" + to + "'.");
  return 1;
}

bool KnownChangeClass(const std::string& name) {
  static const char* const known[] = {
      "TimeFence",        "Calendar",      "MO", "CO", "DownTime", "GlobalWeight", "ResourceWeight",
      "SetupClassWeight", "SchLvlSysParam"};
  for (const char* k : known)
    if (name == k) return true;
  return false;
}

}  // namespace

TESSARO_EXPORT int TessaroInitialize(const char* language) {
  return Calls().Enter("Initialize", {Text(language)}) ? 1 : 0;
}

TESSARO_EXPORT int TessaroImportDB(const char* db, const char* importFile, int zero) {
  if (!Calls().Enter("ImportDB", {Text(db), Text(importFile), std::to_string(zero)})) return 0;
  if (Calls().Home().empty()) return 1;
  std::string target = Database(Text(db));
  return target.empty() ? 0 : Copy(Text(importFile), target);
}

TESSARO_EXPORT int TessaroExportDB(const char* db, const char* exportFile) {
  if (!Calls().Enter("ExportDB", {Text(db), Text(exportFile)})) return 0;
  if (Calls().Home().empty()) return 1;
  std::string source = ExistingDatabase(Text(db));
  return source.empty() ? 0 : Copy(source, Text(exportFile));
}

TESSARO_EXPORT int TessaroDeleteDB(const char* db, int rdbmsDelete) {
  if (!Calls().Enter("DeleteDB", {Text(db), std::to_string(rdbmsDelete)})) return 0;
  if (Calls().Home().empty()) return 1;
  std::string path = ExistingDatabase(Text(db));
  if (path.empty()) return 0;
  return std::remove(path.c_str()) == 0 ? 1 : Calls().Fail("Cannot delete database '" + Text(db) + "'.");
}

TESSARO_EXPORT int TessaroApplyChanges(const char* changeClasses, const char* sourceDb, const char* destinationDb) {
  if (!Calls().Enter("ApplyChanges", {Text(changeClasses), Text(sourceDb), Text(destinationDb)})) return 0;
  if (Calls().Home().empty()) return 1;
  // "[A] | [B]": every bracketed token must be a known class.
  const std::string classes = Text(changeClasses);
  for (std::string::size_type open = classes.find('['); open != std::string::npos; open = classes.find('[', open + 1)) {
    std::string::size_type close = classes.find(']', open);
    std::string name = classes.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (close == std::string::npos || !KnownChangeClass(name))
      return Calls().Fail("Unknown change class '" + name + "'.");
  }
  if (ExistingDatabase(Text(sourceDb)).empty() || ExistingDatabase(Text(destinationDb)).empty()) return 0;
  return 1;
}

TESSARO_EXPORT int TessaroCopyDB(const char* sourceDb, const char* scenarioDb, const char* userName) {
  if (!Calls().Enter("CopyDB", {Text(sourceDb), Text(scenarioDb), Text(userName)})) return 0;
  if (Calls().Home().empty()) return 1;
  std::string source = ExistingDatabase(Text(sourceDb));
  std::string target = source.empty() ? std::string() : Database(Text(scenarioDb));
  return target.empty() ? 0 : Copy(source, target);
}

TESSARO_EXPORT int TessaroGetError(char* buffer, int bufferSize) { return Calls().GetError(buffer, bufferSize); }
