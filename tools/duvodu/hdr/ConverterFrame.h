#pragma once
// The frame every converter shares: progress lines and summaries, the
// commit of a step, batched rows with their ids, element codes that name an
// old record in error texts, old dates, and the process-wide remembered ids.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "ConversionError.h"
#include "SQLValue.h"
#include "OldAddress.h"

class OldRecord;
class SQLBatchInsert;
class BatchIdHolder;

// ---- Progress and timing -----------------------------------------------------

// Counts the records of the type, writes "Processing NAME" to the log file
// and "Processing NAME (  0%)" to the console.
void StartProgress(const char* recordTypeName, int32_t recordType);
// One record done; rewrites the console percentage only when it changes.
void TickProgress();
// "\t\t-%20s : %8d (%.0lf secs)\n"; count -1 is the count of StartProgress.
// A second summary of one converter starts with two more tabs.
void PrintConverterSummary(const char* label, int32_t count);
// "%s took %.0lf secs\n".
void PrintStepTime(const char* label);
// Records of the type, first to last in slot order.
int32_t CountRecords(int32_t recordType);
// The records counted by the last StartProgress.
int32_t ProgressCount();
void RestartPhaseTimer();
// Commits the main connection.
void CommitStep();
// SaveExecPoint at the point.
void SaveStepPoint(int32_t point);

// ---- Batched rows ------------------------------------------------------------

// Adds the row the converter has just set to the insert, tagged with the old
// address; the insert executes itself at BatchSize rows. The address goes to
// the holder, and the id too when it is not null. A database error becomes a
// logged KvException: the database's text and the element code of the first
// row that was not written.
void ExecuteBatchRow(BatchIdHolder& holder, SQLBatchInsert& insert, db_address oldAddress, const SQLId& newId);
// Flushes the insert with the same error text as ExecuteBatchRow.
void FlushBatchRows(BatchIdHolder& holder, SQLBatchInsert& insert);
// The row error text: message followed by the element code of the row tag at
// the insert's processed-row count.
std::string BatchRowErrorText(const std::string& message, const SQLBatchInsert& insert);
// The old address as the row tag of the batched insert, and back.
void* RowTagOf(db_address address);
db_address AddressOfRowTag(void* tag);

// ---- Element codes -----------------------------------------------------------

// Makes the record at the address current and names it; null when its type
// has no code. The text stays valid until the next call.
const char* GetElementCode(db_address address);
// Nothing for address 0; else " \r\n\r\nUlv_4 elem. code: %s\r\n" or
// "\r\n\r\nNo Ulv IV code available\r\n".
void AppendElementCode(std::string& text, db_address address);
// "%s:%.2d": order code and line number. order may be null.
std::string FormatLineItemElementCode(const OldRecord* order, const OldRecord& lineItem);
// "%s:%.2d:%.3d": order code, line number, step number.
std::string FormatMoStepElementCode(const OldRecord* order, const OldRecord* lineItem, const OldRecord& step);
// "%s:%.2d:%.3d:%.2d", or "%.2d" alone, or empty.
std::string FormatTransactionElementCode(const OldRecord* order, const OldRecord* step, const OldRecord* lineItem,
                                         const OldRecord& transaction);

// ---- Old dates ---------------------------------------------------------------
// An old date v is the wall clock 1986-01-01 00:00:00 + (v - 1) seconds, the
// same fields in every time zone; 0 is no date. Time values are wall clocks
// read as UTC seconds (SQLTime).

bool IsDateInRange(int32_t oldDate);
SQLTime ConvertOldDate(int32_t oldDate);
// 0 is first replaced by now (whole minute, old-date seconds).
SQLTime ConvertOldDateOrNow(int32_t oldDate);
// Not 0: ConvertOldDate(old + 1); 0: 1 with the flag, else 0.
SQLTime ConvertOldDatePlusOne(int32_t oldDate, bool flag);
// Range test first: a value out of range logs "\nDate out of range in WHERE"
// and "\nDate was set to Jan 1st 1986 00:00:00", and converts 1 instead.
// where names the record type, the field and the record.
SQLTime CheckedOldDate(int32_t oldDate, const std::string& where);
// The old value after the same range test (1 when out of range).
int32_t CheckedOldValue(int32_t oldDate, const std::string& where);

// The frame's clock (seconds since the epoch); tests install a fixed one.
using FrameClock = std::time_t (*)();
void SetFrameClock(FrameClock clock);  // null restores time()
std::time_t FrameNow();
// Now as a time value (the local wall clock read as UTC).
SQLTime NowTimeValue();

// ---- Other routines ----------------------------------------------------------

// The owner of the current record in the set, its id looked up with kind -1
// (a miss is fatal); the current record is restored. No owner and the flag
// set: the default unit's id.
SQLId OwnerIdOrDefaultUom(int32_t set, bool useDefault);
// Magnitudes below the conversion epsilon become 0.
double SnapToZero(double& value);
// The record's 8-byte double at the offset, snapped to zero.
double SnappedF64(const OldRecord& record, size_t offset);
double ConversionEpsilon();
void SetConversionEpsilon(double epsilon);

// Ids the converters keep across steps; null at program start. The default
// unit's id is set by the unit step and by the reload of the unit table.
SQLId& DefaultUomId();
