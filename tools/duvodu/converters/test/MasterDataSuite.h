#pragma once
// What the converter tests of the master-data steps (7 to 13) share: one old
// database generated from the "empty" sample and a Python body, opened, and a
// fresh stand-in target made current, with the process-wide state of a fresh
// run (id map, sequence counters, execution point 0, notes, resume folder).
// Tests seed the ids the converter looks up instead of running earlier steps.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ColumnText.h"
#include "ConverterWalks.h"
#include "ExecPoint.h"
#include "TestRun.h"
#include "IdHashTable.h"
#include "Notes.h"
#include "OldDb.h"
#include "OldRecord.h"
#include "SequenceTable.h"
#include "TargetTables.h"
#include "TestTarget.h"

namespace duvodutest {

class MasterDataSuite {
 public:
  explicit MasterDataSuite(const std::string& pythonBody)
      : db_(OldDb::FromPython("empty", pythonBody)), open_(db_.Open()), target_(std::make_unique<TestTarget>()) {
    Start();
  }
  ~MasterDataSuite() {
    ResetNotes(duvodutest::CurrentTestRun());  // before the target's connection
    std::error_code ignored;
    std::filesystem::remove_all(resumeDir_, ignored);
  }
  MasterDataSuite(const MasterDataSuite&) = delete;
  MasterDataSuite& operator=(const MasterDataSuite&) = delete;

  TestTarget& Target() { return *target_; }

  // The records of a type in slot order.
  static std::vector<db_address> Addresses(int32_t recordType) {
    std::vector<db_address> out;
    ForEachRecord(recordType, [&](OldRecord& r) { out.push_back(r.Address()); });
    return out;
  }
  // The record of a type whose code (bytes 8-58) is `code`.
  static db_address AddressOf(int32_t recordType, const std::string& code) {
    db_address found = 0;
    ForEachRecord(recordType, [&](OldRecord& r) {
      if (RightTrim(r.RawText(oldrec::kCode, oldrec::kCodeSize)) == code) found = r.Address();
    });
    if (found == 0) throw std::runtime_error("no record coded " + code);
    return found;
  }
  // Gives the record the id of the kind, findable at once.
  static void Seed(db_address address, int32_t id, IdKind kind = IdKind::kPrimary) {
    AddPendingId(address, SQLId(id), kind);
    MovePendingIds();
  }

 private:
  void Start() {
    char folder[] = "/tmp/rfXXXXXX";
    if (mkdtemp(folder) == nullptr) throw std::runtime_error("no resume folder");
    resumeDir_ = folder;
    SetResumeFileDir(resumeDir_ + "/");
    BuildTargetTableList();
    // As the run does before its steps: the steps write children before
    // their notes are flushed.
    DisableConstraints();
    InitSequenceTable(duvodutest::CurrentTestRun(), TargetTableList());
    CreateIdHashTable();
  }

  TestRun run_;  // first: what the suite sets is its
  OldDb db_;
  std::unique_ptr<OldDb::OpenDatabase> open_;
  std::unique_ptr<TestTarget> target_;
  std::string resumeDir_;
};

// The bytes of an old record of `size` bytes, filled field by field.
class RecordBytes {
 public:
  RecordBytes(int32_t recordType, size_t size) : type_(recordType), bytes_(size, 0) {}
  RecordBytes& I32(size_t offset, int32_t value) {
    std::memcpy(&bytes_[offset], &value, sizeof value);
    return *this;
  }
  OldRecord Record() const { return OldRecord(type_, bytes_); }

 private:
  int32_t type_;
  std::vector<unsigned char> bytes_;
};

}  // namespace duvodutest
