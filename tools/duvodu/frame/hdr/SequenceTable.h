#pragma once
// Per target table, the next id to hand out. Converters give rows their ids
// themselves; the counters start from M_SEQUENCE and go back to it at the
// save points, at the end of the run and on failure.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ConverterIds.h"
#include "SQLValue.h"

namespace duvodu {

class ConversionRun;

class SequenceTable : public SequenceCounters {
 public:
  // Appends a counter holding 1.
  void AddTable(const std::string& name);
  // Appends a counter holding M_SEQUENCE.CURVAL of the table; nothing when the
  // table has no row. Returns whether a row was found.
  bool LoadTable(const std::string& name);
  // The counter of the table (first match, case-sensitive), or null. The
  // converter takes the value as the new id, then adds 1.
  int32_t* Counter(const std::string& name) override;
  // One update of M_SEQUENCE per counter above 1 that moved since the row
  // last held it (loaded, or written back by this run): over a network each
  // update is a round trip, and most tables take no ids in most steps.
  void WriteBack();
  // As WriteBack over every counter above 1, but M_NOTE's row keeps the value
  // of the last save point: on resume the notes at or above it (the
  // interrupted step's) are deleted.
  void WriteBackAfterFailure();
  // Counter values of the entries, in order (tests and the resume).
  std::vector<std::pair<std::string, int32_t>> Entries() const;
  void Clear() { entries_.clear(); }

 private:
  void WriteBackEntries(bool afterFailure);

  struct Entry {
    std::string name;
    std::unique_ptr<int32_t> counter;
    int32_t stored = 1;  // the value the row holds as far as this run knows
  };
  std::vector<Entry> entries_;
};

// A private run of ids for one table, starting at its counter's value. The
// caller keeps the table's counter in step.
class TableIdAllocator {
 public:
  TableIdAllocator(SequenceTable& sequences, const std::string& tableName, int32_t blockSize);
  SQLId Next();
  const SQLId& Current() const { return current_; }

 private:
  SQLId current_;
  int32_t blockSize_;
  int32_t reserved_ = 0;
  std::string tableName_;
  int32_t nextId_ = 1;
};

// " in ('A','B')"; an empty list gives " in ()".
std::string FormatInList(const std::vector<std::string>& names);

// Fresh run: checks that every table has its M_SEQUENCE row (KvException
// naming the missing ones otherwise, before anything changed), sets them to
// 1, commits, and adds a counter per table.
void InitSequenceTable(ConversionRun& run, const std::vector<std::string>& tableNames);

// Resume: loads every table's counter (KvException naming the tables without
// a row) and deletes the M_NOTE rows at or above the loaded M_NOTE value when
// it is above 1 (notes of the interrupted step); commits.
void LoadSequenceTables(ConversionRun& run, const std::vector<std::string>& tableNames);
// Resume, once the step that runs again has lost what it wrote before: raises
// each loaded counter to MAX(id)+1 of its table where the table has a
// one-column primary key (rows a killed run wrote past the counters it
// saved); commits. Raised before that purge, the step's rows would come back
// under new ids.
void RaiseSequenceCounters(ConversionRun& run);

}  // namespace duvodu
