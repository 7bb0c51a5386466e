#include "OldDates.h"
#include "SQLModify.h"
#include "TableWriter.h"

namespace duvodu {

void WriterColumns::Id(const std::string& column, SQLId* value) { statement_.SetId(column, value); }
void WriterColumns::Int(const std::string& column, int32_t* value) { statement_.SetInt(column, value); }
void WriterColumns::NullableInt(const std::string& column, SQLNullableInt* value) {
  statement_.SetNullableInt(column, value);
}
void WriterColumns::Double(const std::string& column, double* value) { statement_.SetDouble(column, value); }
void WriterColumns::Time(const std::string& column, SQLTime* value) { statement_.SetTime(column, value); }
void WriterColumns::Text(const std::string& column, char* buffer, int32_t maxLength) {
  statement_.SetString(column, buffer, maxLength);
}

void WriterColumns::Null(const std::string& column) { statement_.SetNull(column); }
void WriterColumns::Constant(const std::string& column, int32_t value) { statement_.SetIntText(column, value); }
void WriterColumns::Constant(const std::string& column, double value) { statement_.SetDoubleText(column, value); }
void WriterColumns::Constant(const std::string& column, const char* text) { statement_.SetQuotedText(column, text); }
void WriterColumns::Constant(const std::string& column, const SQLId& id) { statement_.SetIdText(column, id); }

void WriterColumns::Now(const std::string& column) {
  if (!now_) now_ = NowTimeValue();
  statement_.SetDateLiteral(column, *now_);
}

void WriterColumns::WhereId(const std::string& column, SQLId* value) {
  SQLWhereText& where = statement_.Where();
  if (!where.Empty()) where.Append(" AND ");
  where.Append(column).Append(" = ").BindId(value);
}

void WriterColumns::WhereIdIs(const std::string& column, const SQLId& id) {
  SQLWhereText& where = statement_.Where();
  if (!where.Empty()) where.Append(" AND ");
  where.Append(column).Append(" = ").Append(id.IsNull() ? std::string("NULL") : std::to_string(id.value));
}

}  // namespace duvodu
