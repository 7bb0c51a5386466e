#pragma once
// The record beside the resume files that ties them to one conversion: the
// old database (its path and dictionary), the target (DBMS, data source,
// database), the saved point, and a checksum of each file. Written with
// every save: first marked pending (the files of the save may change), then
// whole once they are written, before "execpoint.bin", so that every moment a
// kill can leave still resumes. /RESUME refuses a set that belongs elsewhere
// or was changed.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "Status.h"

namespace duvodu {

struct ResumeOwner {
  std::string oldDatabase;  // the schema path, absolute
  std::string dictionary;   // checksum of the schema's dictionary file
  std::string dbms;
  std::string dataSource;
  std::string database;
};

// The run's owner; until it is set (tests of single pieces) nothing is
// written or checked.
void SetResumeOwner(const ResumeOwner& owner);
void ClearResumeOwner();
// The owner of the schema path and the connection's options.
ResumeOwner ResumeOwnerOf(const std::string& schemaPath, const std::string& dbms, const std::string& dataSource,
                          const std::string& database);

// Replaces the resume file at path (AtomicWriteFileFrom) and keeps the
// checksum of what it wrote, so that the set need not read the file back.
Status WriteResumeFile(const std::string& path, const std::function<bool(AtomicFileWriter&)>& produce);
Status WriteResumeFile(const std::string& path, const std::vector<unsigned char>& bytes);
// The file at path is gone or no longer what this run wrote.
void ForgetResumeFileWritten(const std::string& path);

// Before a save's files: the files on disk are those of the previous point.
// Each write of the set answers Ok (also without an owner) or its error.
Status WriteResumeSetPending();
// After them: the files' checksums as written; "execpoint.bin" may still
// hold previous (a kill before it was written).
Status WriteResumeSetWhole(int32_t point, int32_t previous);
// Ok when the set on disk belongs to this run and matches; else Aborted with
// why not (the end of "The resume files in ... cannot be used: ").
Status CheckResumeSet(int32_t pointOnDisk);
// The sequence counters the set recorded for the point "execpoint.bin"
// holds (its point or its previous one), by table; empty for a set without
// them or of other points.
std::map<std::string, int32_t> SavedCounters(int32_t pointOnDisk);
// The end of a conversion, before its files are removed: the set is marked
// ended (one atomic write; Ok without an owner). A set so marked is one
// that no /RESUME goes on from: ResumeSetEnded().
Status WriteResumeSetEnded();
bool ResumeSetEnded();
void RemoveResumeSetFile();

}  // namespace duvodu
