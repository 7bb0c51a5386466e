// duvodu with the frame's own test converters in place of the product's
// steps: the tests of the start-up, phases, failure handlers, kills and
// resumes run it through tests/e2e/convert.sh (KV_DUVODU). Three steps over
// the calendars, setup classes and setups of an old database, with notes,
// an owner looked up through the id map, and a step without a save point.
//   DUVODU_TEST_THROW=1           the setup step fails with a 5000-character
//                                 text holding "%s%n"
//   DUVODU_TEST_THROW=classes     the setup-class step fails before its first
//                                 row, right after save point 1
//   DUVODU_TEST_DROP_SEQUENCE=1   ... after dropping M_SEQUENCE, so that the
//                                 handler's write-back fails too
//   DUVODU_TEST_THROW=alloc       the setup step's allocation fails instead
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ColumnText.h"
#include "ConversionRun.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "OldSchema.h"
#include "IdMap.h"
#include "KillSwitch.h"
#include "Notes.h"
#include "SQLConnection.h"
#include "StepTableRow.h"
#include "TableWriter.h"

namespace duvodu {

namespace {

struct CodeRow {
  SQLId id;
  SQLId owner;
  SQLId note;
  char code[51];
};

// One old record type into one table: code, note and optionally the owner.
void ConvertCodes(StepContext& step, int32_t recordType, size_t codeSize, int32_t noteField, const char* table,
                  const char* idColumn, const char* ownerColumn, int32_t ownerSet, const char* label) {
  int32_t& counter = step.Counter(table);
  TableWriter<CodeRow> writer(table);
  writer.Id(idColumn, &CodeRow::id).Id("NOTEID", &CodeRow::note).Text("CODE", &CodeRow::code);
  if (ownerColumn) writer.Id(ownerColumn, &CodeRow::owner);
  step.Track(writer, IdKind::kPrimary);
  if (const char* at = std::getenv("DUVODU_TEST_THROW");
      at && std::string(at) == "classes" && std::string(table) == "M_SETUPCLASS")
    RaiseConversionError("The setup classes fail");
  ForEachRecord(recordType, [&](OldRecord& r) {
    CodeRow row{};
    CopyText(row.code, ColumnText(r.RawText(oldrec::kCode, codeSize), 50, table));
    if (ownerColumn) row.owner = step.PrimaryId(RequiredOwnerAddr(ownerSet, label), label);
    row.note = ConvertNote(step.Run(), noteField);
    row.id = NextIdOf(counter);
    writer.Add(row, r.Address(), row.id);
    TickProgress(step.Run());
  });
  const char* at = std::getenv("DUVODU_TEST_THROW");
  if (ownerColumn && at && std::string(at) == "alloc") throw std::bad_alloc();
  if (ownerColumn && at && std::string(at) == "1") {
    if (std::getenv("DUVODU_TEST_DROP_SEQUENCE")) SQLConnection::Current()->ExecuteText("DROP TABLE M_SEQUENCE");
    RaiseConversionError("%s%n" + std::string(4996, 'x'));
  }
  step.Finish();
}

void TestCalendars(StepContext& step) {
  using namespace oldrec;
  ConvertCodes(step, kDbhor, dbhor::kCodhorSize, dbhor::kNothorField, "M_CALENDAR", "CALENDARID", nullptr, 0,
               "Calendar");
}
void TestSetupClasses(StepContext& step) {
  using namespace oldrec;
  ConvertCodes(step, kDbcla, dbcla::kCodclaSize, dbcla::kNotclaField, "M_SETUPCLASS", "SETUPCLASSID", nullptr, 0,
               "Setup class");
}
void TestSetups(StepContext& step) {
  using namespace oldrec;
  ConvertCodes(step, kDbajs, dbajs::kCodajsSize, dbajs::kNotajsField, "M_SETUP", "SETUPID", "SETUPCLASSID",
               kSetClassSetups, "Setup");
}

const std::vector<StepTableRow>& TestSteps() {
  static const std::vector<StepTableRow> steps = {
      {1, "TestCalendars", TestCalendars, 1, 1, {"DBHOR", 10016}, "Calendar", {"M_CALENDAR"}},
      {2, "TestSetupClasses", TestSetupClasses, 2, 0, {"DBCLA", 10011}, "Setup class", {"M_SETUPCLASS"}},
      {3, "TestSetups", TestSetups, 2, 2, {"DBAJS", 10013}, "Setup", {"M_SETUP"}},
  };
  return steps;
}

}  // namespace

}  // namespace duvodu

int main(int argc, char** argv) {
  return duvodu::RunDuvodu(argc, argv, duvodu::TestSteps(), duvodu::duvodutest::KillableEnv());
}
