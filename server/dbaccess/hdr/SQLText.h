#pragma once
// Helpers that append texts, numbers, dates and lists to SQL texts.
#include <cstdint>
#include <string>
#include <vector>

#include "SQLValue.h"

class SQLDualSelect;

std::string& SQLAppendText(std::string& sql, const char* text);
std::string& SQLAppendString(std::string& sql, const std::string& text);
std::string& SQLAppendInt(std::string& sql, int32_t value);
std::string& SQLAppendLong(std::string& sql, int32_t value);
// "%.15g" with "." as the decimal point whatever the locale.
std::string& SQLAppendDouble(std::string& sql, double value);
std::string& SQLAppendDate(std::string& sql, const SQLDate& date);
std::string& SQLAppendIntOrNull(std::string& sql, int32_t value);
std::string& SQLAppendSubquery(std::string& sql, SQLDualSelect& select);
std::string& SQLAppendListItem(std::string& sql, const std::string& name);
// Groups of at most 254 values: "(a,b,...)", later groups " OR column IN (...)".
std::string& SQLAppendInList(std::string& sql, const std::vector<int32_t>& values, bool withIn,
                             const std::string& column);
std::string& SQLAppendIdInList(std::string& sql, const std::vector<SQLId>& ids, bool withIn, const std::string& column);
void SQLDeleteByIdList(const std::string& table, const std::string& column, const std::vector<SQLId>& ids,
                       SQLConnection* connection);
// To the log, in pieces of at most 255 characters.
void SQLDebugOutput(const std::string& text);

// The double literal of both DBMS.
std::string SQLDoubleLiteral(double value);
// A character literal: quotes doubled.
std::string SQLQuoted(const std::string& text);
// True for a plain identifier: an ASCII letter, then letters, digits, "_", "$"
// or "#", at most 128 characters. The one check of names that go into a
// statement unquoted.
bool SQLIsIdentifier(const std::string& name);
