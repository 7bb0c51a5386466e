// The single-row writers: one plain statement each, executed at once.
#include "SQLModify.h"
#include "TableWriter.h"

namespace duvodu {

namespace {

std::unique_ptr<SQLModify> NewStatement(SingleRowStatement::Kind kind) {
  if (kind == SingleRowStatement::Kind::Insert) return std::make_unique<SQLInsert>();
  return std::make_unique<SQLUpdate>();
}

}  // namespace

SingleRowStatement::SingleRowStatement(Kind kind, const std::string& table)
    : statement_(NewStatement(kind)), columns_(*statement_) {
  statement_->AddTable(table);
}

SingleRowStatement::~SingleRowStatement() = default;

void SingleRowStatement::ExecuteBound() { statement_->Execute(); }

}  // namespace duvodu
