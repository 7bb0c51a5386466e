#include "TableWriter.h"

#include <exception>

#include "ConversionLog.h"
#include "BatchRows.h"
#include "ConversionError.h"
#include "KVCOREException.h"
#include "KillHook.h"
#include "SQLBatch.h"
#include "SQLConnection.h"

namespace duvodu {

TableWriterBase::TableWriterBase(const std::string& table)
    : table_(table),
      insert_(std::make_unique<SQLBatchInsert>(SQLConnection::Current())),
      holder_(std::make_unique<BatchIdHolder>()),
      columns_(*insert_) {
  insert_->AddTable(table);
}

// Rows still held at this point belong to a step that failed, or to one
// that never ran its finish: nothing here may write or throw, but the
// second is said, never passed over.
TableWriterBase::~TableWriterBase() {
  try {
    if (std::uncaught_exceptions() == 0 && insert_->HeldRows() > 0)
      LogMessage("\nError! %d rows of %s were not written: the step ended without its finish.\n",
                 static_cast<int>(insert_->HeldRows()), table_.c_str());
    insert_->Reset();
  } catch (...) {
  }
}

void TableWriterBase::Flush() { FlushBatchRows(*holder_, *insert_); }

void TableWriterBase::AddBound(db_address tag, const SQLId& id) {
  ExecuteBatchRow(*holder_, *insert_, tag, id);
  ++rows_;
}

BatchUpdaterBase::BatchUpdaterBase(const std::string& table)
    : table_(table), update_(std::make_unique<SQLBatchUpdate>(SQLConnection::Current())), columns_(*update_) {
  update_->AddTable(table);
}

BatchUpdaterBase::~BatchUpdaterBase() {
  try {
    update_->Reset();
  } catch (...) {
  }
}

void BatchUpdaterBase::Flush() {
  if (held_ > 0 && writeHeld_) writeHeld_();
  held_ = 0;
  try {
    update_->Flush();
  } catch (const KvException& e) {
    RaiseConversionError(std::string(e.what()));
  }
}

void BatchUpdaterBase::AddBound() {
  KillRowTick();
  // This row fills the batch: the updates execute now.
  if (writeHeld_ && held_ + 1 >= (BatchSize > 0 ? BatchSize : 1)) writeHeld_();
  try {
    held_ = update_->AddRow(BatchSize);
  } catch (const KvException& e) {
    RaiseConversionError(std::string(e.what()));
  }
  ++rows_;
}

}  // namespace duvodu
