// Step 6: the old unit classes, systems and units (DBUCL, DBUSY, DBUNT)
// become M_UOMCLASS, M_UOMSYSTEM and M_UOM after one default row each; every
// unit enters the unit table and, with kind -1, the id map.
#include <cctype>

#include "ColumnText.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "IdMap.h"
#include "OldSchema.h"
#include "TableWriter.h"
#include "UomResumeFiles.h"
#include "UomTable.h"
#include "UomTableState.h"
#include "Uoms.h"

namespace duvodu {

using namespace oldrec;

namespace {

// Code and description columns of the three tables.
constexpr size_t kDescriptionChars = 30;

// The row types here have no default values for texts, times and multipliers, so each row is
// created with {} to start from zeroes and empty texts.
struct UomClassRow {
  SQLId id;
  char code[kCodeChars + 1];
  SQLTime created, modified;
};
struct UomSystemRow {
  SQLId classId, id;
  char code[kCodeChars + 1];
  char description[kDescriptionChars + 1];
  SQLTime created, modified;
  double multiplier;
};
// InsertDefaultRow fills this type by position, so the order of the members matters: owner, id,
// code, description, two times, multiplier.
struct UomRow {
  SQLId systemId, id;
  char code[kCodeChars + 1];
  char description[kDescriptionChars + 1];
  SQLTime created, modified;
  double multiplier;
};

// Changes a to z only and leaves all other bytes alone, whatever the locale: kg becomes KG.
std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A named value because the multiplier is passed by address, where null means that the column is
// left out.
const double kOne = 1.0;

// The default class, system or unit: one single-row insert (plain column
// names: a single-row insert takes no qualified ones).
void InsertDefaultRow(const char* table, const char* idColumn, const SQLId& id, const char* ownerColumn,
                      const SQLId& owner, const char* code, SQLTime now, const double* multiplier) {
  // A unit's shape serves all three: the owner in the system's place.
  UomRow row{owner, id, {}, {}, now, now, multiplier != nullptr ? *multiplier : 0.0};
  CopyText(row.code, code);
  CopyText(row.description, "Created by conversion");
  RowInserter<UomRow> insert(table);
  insert.Id(idColumn, &UomRow::id);
  // A class has no owner: its owner column name is null, and the owner id passed along is not
  // written.
  if (ownerColumn != nullptr) insert.Id(ownerColumn, &UomRow::systemId);
  insert.Text("CODE", &UomRow::code)
      .Text("DESCRIPTION", &UomRow::description)
      .Time("CREATIONDATE", &UomRow::created)
      .Time("MODIFICATIONDATE", &UomRow::modified);
  if (multiplier != nullptr) insert.Double("MULTIPLIER", &UomRow::multiplier);
  insert.Execute(row);
}

// The default class, system and unit, the first rows of their tables; the
// unit enters the unit table and is the frame's default.
void InsertDefaultUom(UomTables& units, int32_t& classCounter, int32_t& systemCounter, int32_t& uomCounter,
                      SQLTime now) {
  const SQLId defaultClass = NextIdOf(classCounter);
  const SQLId defaultSystem = NextIdOf(systemCounter);
  const SQLId defaultUom = NextIdOf(uomCounter);
  // Owners go in first, because the system row names the class id and the unit row names the
  // system id.
  InsertDefaultRow("M_UOMCLASS", "UOMCLASSID", defaultClass, nullptr, SQLId(), "DEFAULT-UOM-CLASS", now, nullptr);
  InsertDefaultRow("M_UOMSYSTEM", "UOMSYSTEMID", defaultSystem, "UOMCLASSID", defaultClass, "DEFAULT-UOM-SYSTEM", now,
                   &kOne);
  InsertDefaultRow("M_UOM", "UOMID", defaultUom, "UOMSYSTEMID", defaultSystem, "DEFAULT-UOM", now, &kOne);
  units.defaultUomId = defaultUom;
  AddUomTableEntry(units, defaultClass, defaultUom, 1.0, 1.0);
  RememberUomCode(units, defaultUom, "DEFAULT-UOM");
}

}  // namespace

// Loads the three tables in one nested walk from class to system to unit. The order of the calls
// matters: the unit table is cleared before anything enters it, the default rows are inserted
// before the walk draws its ids, and sorting waits until the last unit is in.
void ConvertUoms(StepContext& step) {
  RegisterUomResumeFiles(step.Run().UnitTables());
  ClearUomTable(step.Run().UnitTables());
  StartProgress(step.Run(), "DBUNT", kDbunt);
  // One time for the whole step: it is the creation and modification date of every row, since no
  // dates are read from the old records here.
  const SQLTime now = NowTimeValue();

  TableWriter<UomClassRow> classes("M_UOMCLASS");
  classes.Id("UOMCLASSID", &UomClassRow::id)
      .Text("CODE", &UomClassRow::code)
      .Time("CREATIONDATE", &UomClassRow::created)
      .Time("MODIFICATIONDATE", &UomClassRow::modified);
  TableWriter<UomSystemRow> systems("M_UOMSYSTEM");
  systems.Id("UOMCLASSID", &UomSystemRow::classId)
      .Id("UOMSYSTEMID", &UomSystemRow::id)
      .Text("CODE", &UomSystemRow::code)
      .Text("DESCRIPTION", &UomSystemRow::description)
      .Time("CREATIONDATE", &UomSystemRow::created)
      .Time("MODIFICATIONDATE", &UomSystemRow::modified)
      .Double("MULTIPLIER", &UomSystemRow::multiplier);
  TableWriter<UomRow> uoms("M_UOM");
  uoms.Id("UOMSYSTEMID", &UomRow::systemId)
      .Id("UOMID", &UomRow::id)
      .Text("CODE", &UomRow::code)
      .Text("DESCRIPTION", &UomRow::description)
      .Time("CREATIONDATE", &UomRow::created)
      .Time("MODIFICATIONDATE", &UomRow::modified)
      .Double("MULTIPLIER", &UomRow::multiplier);
  // Classes and systems are not in the id map; units are.
  step.TrackIf(classes, false, IdKind::kPrimary);
  step.TrackIf(systems, false, IdKind::kPrimary);
  step.Track(uoms, IdKind::kPrimary);

  // References, shared with InsertDefaultUom, so the numbering carries on: if the default unit
  // draws 1, the first old unit gets 2.
  int32_t& classCounter = step.Counter("M_UOMCLASS");
  int32_t& systemCounter = step.Counter("M_UOMSYSTEM");
  int32_t& uomCounter = step.Counter("M_UOM");

  InsertDefaultUom(step.Run().UnitTables(), classCounter, systemCounter, uomCounter, now);

  // Classes come in the order of their code, so their new ids follow that order too.
  ForEachRecordByKey(dbucl::kCoduclField, kDbucl, [&](OldRecord& cls) {
    UomClassRow c{};
    // The nested walks take the owner ids straight from c and s, so within this step classes and
    // systems need no id map entries.
    c.id = NextIdOf(classCounter);
    CopyText(c.code, ColumnText(cls.TextFrom(dbucl::kCoducl), kCodeChars, "M_UOMCLASS.CODE"));
    c.created = c.modified = now;
    classes.Add(c, cls.Address(), c.id);  // DESCRIPTION and NOTEID stay NULL
    ForEachMember(cls.Address(), kSetUomClassSystems, [&](OldRecord& sys) {
      UomSystemRow s{};
      s.classId = c.id;
      s.id = NextIdOf(systemCounter);
      CopyText(s.code, ColumnText(sys.RawText(dbusy::kCodusy, dbusy::kCodusySize), kCodeChars, "M_UOMSYSTEM.CODE"));
      // The description's length is the distance between two offsets: it runs from its own start
      // up to the multiplier.
      CopyText(s.description, ColumnText(sys.RawText(dbusy::kDesusy, dbusy::kMulusy - dbusy::kDesusy),
                                         kDescriptionChars, "M_UOMSYSTEM.DESCRIPTION"));
      s.multiplier = sys.F64(dbusy::kMulusy);
      s.created = s.modified = now;
      systems.Add(s, sys.Address(), s.id);
      ForEachMember(sys.Address(), kSetUomSystemUnits, [&](OldRecord& unit) {
        // No description is read for a unit, so its column gets the empty text.
        UomRow u{};
        u.systemId = s.id;
        u.id = NextIdOf(uomCounter);
        // Made upper case once and kept, so that the M_UOM row and the remembered code hold the
        // same text. Class and system codes are not changed to upper case.
        const std::string code =
            AsciiUpper(ColumnText(unit.RawText(dbunt::kCodunt, dbunt::kCoduntSize), kCodeChars, "M_UOM.CODE"));
        CopyText(u.code, code);
        u.multiplier = unit.F64(dbunt::kMulunt);
        u.created = u.modified = now;
        uoms.Add(u, unit.Address(), u.id);
        // The entry names the class and not the system, which takes part only through its
        // multiplier.
        AddUomTableEntry(step.Run().UnitTables(), c.id, u.id, s.multiplier, u.multiplier);
        RememberUomCode(step.Run().UnitTables(), u.id, code);
        // Counted per unit, because StartProgress was given DBUNT; classes and systems do not move
        // the progress.
        TickProgress(step.Run());
      });
    });
  });

  // Sorted once, after the last entry: the walk adds entries in its own order, and one added after
  // the sort could stand out of place.
  SortUomTable(step.Run().UnitTables());
  step.Finish();
}

}  // namespace duvodu
