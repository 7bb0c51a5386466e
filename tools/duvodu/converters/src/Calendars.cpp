#include "Calendars.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "Notes.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "RecordDates.h"
#include "TableWriter.h"

namespace duvodu {

using namespace oldrec;

namespace {

struct CalendarRow {
  SQLId id;
  SQLId note;
  char code[kCodeChars + 1];
  SQLTime created;
  SQLTime modified;
  int32_t section;
};

struct WorkshiftRow {
  SQLId id;
  SQLId calendar;
  SQLTime start;
  SQLTime end;
};

struct PeriodRow {
  SQLId workshift;
  SQLTime start;
  SQLTime end;
};

struct WorkshiftEntry {
  SQLId calendar;
  db_address address = 0;
  std::vector<int32_t> moments;
  size_t paired = 0;
  SQLId id;
};

// New calendar id to its code: names the calendar in the date messages.
using CalendarCodes = std::unordered_map<int32_t, std::string>;

const std::string& CodeOf(const CalendarCodes& codes, const SQLId& calendar) {
  static const std::string none;
  auto it = codes.find(calendar.value);
  return it == codes.end() ? none : it->second;
}

// Replaces an out-of-range moment by 1 with the message naming the calendar.
void CheckMoment(int32_t& moment, const char* field, const char* what, const std::string& code, const char* close) {
  if (IsDateInRange(moment)) return;
  moment = CheckedOldValue(moment, std::string("DBHOR (") + field + ") [" + what + " in calendar:" + code + close);
}

CalendarCodes ConvertCalendarRecords(StepContext& step) {
  StartProgress(step.Run(), "DBHOR", kDbhor);
  int32_t& counter = step.Counter("M_CALENDAR");
  TableWriter<CalendarRow> calendars("M_CALENDAR");
  calendars.Id("CALENDARID", &CalendarRow::id)
      .Id("NOTEID", &CalendarRow::note)
      .Text("CODE", &CalendarRow::code)
      .Time("CREATIONDATE", &CalendarRow::created)
      .Time("MODIFICATIONDATE", &CalendarRow::modified)
      .Int("SECTION", &CalendarRow::section);
  CalendarCodes codes;
  ForEachRecordByKey(dbhor::kCodhorField, kDbhor, [&](OldRecord& calendar) {
    CalendarRow row{};
    // The code runs from byte 8 to its NUL, within its 51 bytes and within
    // the record, whose length the old database chose.
    const size_t room = calendar.Size() > kCode ? calendar.Size() - kCode : 0;
    const std::string raw = calendar.RawText(kCode, std::min<size_t>(kCodeSize, room));
    const std::string code = ColumnText(raw, kCodeChars, ("M_CALENDAR.CODE of DBHOR " + raw).c_str());
    CopyText(row.code, code);
    row.created = CreationDateOf(calendar);
    row.modified = ModificationDateOf(calendar);
    row.note = ConvertNote(step.Run(), dbhor::kNothorField);
    // The section is the one character of the owning record, signed.
    const db_address section = RequiredOwnerAddr(kSetSectionCalendars, "Calendar");
    row.section = static_cast<int8_t>(OldRecord::Peek(section).U8(dbsec::kCodsec));
    row.id = NextIdOf(counter);
    codes.emplace(row.id.value, code);
    calendars.Add(row, calendar.Address(), row.id);
    TickProgress(step.Run());
  });
  // The workshifts look their calendars up, so the ids are findable now.
  FlushNotes(step.Run());
  step.RegisterNow(calendars, IdKind::kPrimary);
  PrintConverterSummary(step.Run(), "Calendar", -1);
  return codes;
}

// Every workshift with its calendar's id, sorted by address for the moments.
std::vector<WorkshiftEntry> GatherWorkshifts(StepContext& step) {
  std::vector<WorkshiftEntry> shifts;
  ForEachRecord(kDbqrt, [&](OldRecord& shift) {
    WorkshiftEntry entry;
    entry.calendar = step.PrimaryId(RequiredOwnerAddr(kSetCalendarWorkshifts, "Workshift"), "Workshift");
    entry.address = shift.Address();
    shifts.push_back(std::move(entry));
  });
  std::sort(shifts.begin(), shifts.end(),
            [](const WorkshiftEntry& a, const WorkshiftEntry& b) { return a.address < b.address; });
  return shifts;
}

void GatherMoments(std::vector<WorkshiftEntry>& shifts) {
  ForEachRecord(kDbmmt, [&](OldRecord& moment) {
    const db_address owner = OwnerAddr(kSetWorkshiftMoments);
    auto it = std::lower_bound(shifts.begin(), shifts.end(), owner,
                               [](const WorkshiftEntry& e, db_address a) { return e.address < a; });
    if (owner == 0 || it == shifts.end() || it->address != owner) {
      LogMessage("\nMoment of no workshift left out [DBMMT %s]", AddressText(moment.Address()).c_str());
      return;
    }
    it->moments.push_back(moment.I32(dbmmt::kDatmmt));
  });
}

void WriteWorkshifts(StepContext& step, std::vector<WorkshiftEntry>& shifts, const CalendarCodes& codes) {
  int32_t& counter = step.Counter("M_WORKSHIFT");
  TableWriter<WorkshiftRow> workshifts("M_WORKSHIFT");
  workshifts.Id("WORKSHIFTID", &WorkshiftRow::id)
      .Id("CALENDARID", &WorkshiftRow::calendar)
      .Time("STARTDATE", &WorkshiftRow::start)
      .Time("ENDDATE", &WorkshiftRow::end);
  for (WorkshiftEntry& e : shifts) {
    const std::string& code = CodeOf(codes, e.calendar);
    const MomentPairs pairs = PairMoments(e.moments);
    e.paired = pairs.paired;
    if (pairs.lone) LogMessage("\nUnpaired last moment left out [workshift in calendar:%s]", code.c_str());
    if (pairs.paired == 0) {
      if (!pairs.lone) LogMessage("\nWorkshift without moments left out [workshift in calendar:%s]", code.c_str());
      TickProgress(step.Run());
      continue;
    }
    int32_t& first = e.moments.front();
    int32_t& last = e.moments[pairs.paired - 1];
    CheckMoment(first, "startDate", "workshift", code, "]");
    CheckMoment(last, "endDate", "workshift", code, "]]");
    WorkshiftRow row{};
    row.calendar = e.calendar;
    row.start = ConvertOldDate(first);
    row.end = ConvertOldDatePlusOne(last, false);
    row.id = NextIdOf(counter);
    e.id = row.id;
    workshifts.Add(row, e.address, row.id);
    TickProgress(step.Run());
  }
  PrintConverterSummary(step.Run(), "WorkShift", -1);
  workshifts.Flush();
}

int32_t WritePeriods(StepContext& step, std::vector<WorkshiftEntry>& shifts, const CalendarCodes& codes,
                     TableWriter<PeriodRow>& periods) {
  int32_t written = 0;
  for (WorkshiftEntry& e : shifts) {
    const std::string& code = CodeOf(codes, e.calendar);
    for (size_t k = 0; k + 1 < e.paired; k += 2) {
      CheckMoment(e.moments[k], "startDate", "period", code, "]");
      CheckMoment(e.moments[k + 1], "enDate", "period", code, "]]");
      PeriodRow row{};
      row.workshift = e.id;
      row.start = ConvertOldDate(e.moments[k]);
      row.end = ConvertOldDatePlusOne(e.moments[k + 1], false);
      periods.Add(row, e.address, SQLId());
      ++written;
      TickProgress(step.Run());
      TickProgress(step.Run());
    }
    if (e.paired < e.moments.size()) TickProgress(step.Run());  // the lone moment
    std::vector<int32_t>().swap(e.moments);
  }
  return written;
}

}  // namespace

MomentPairs PairMoments(std::vector<int32_t>& moments) {
  std::sort(moments.begin(), moments.end());
  MomentPairs pairs;
  pairs.paired = moments.size() - moments.size() % 2;
  pairs.lone = moments.size() % 2 != 0;
  return pairs;
}

void ConvertCalendars(StepContext& step) {
  const CalendarCodes codes = ConvertCalendarRecords(step);

  StartProgress(step.Run(), "DBQRT", kDbqrt);
  std::vector<WorkshiftEntry> shifts = GatherWorkshifts(step);
  GatherMoments(shifts);
  WriteWorkshifts(step, shifts, codes);

  StartProgress(step.Run(), "DBMMT", kDbmmt);
  TableWriter<PeriodRow> periods("M_PERIOD");
  periods.Id("WORKSHIFTID", &PeriodRow::workshift)
      .Time("STARTDATE", &PeriodRow::start)
      .Time("ENDDATE", &PeriodRow::end);
  const int32_t written = WritePeriods(step, shifts, codes, periods);
  // Rows without ids: flushed here, not registered.
  periods.Flush();
  step.AddSummary("Period", written);
  step.Finish();
}

}  // namespace duvodu
