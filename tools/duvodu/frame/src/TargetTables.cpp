/*
 * Prepares the target schema for a load and restores it afterwards: empties tables, switches
 * constraints off and on, drops and creates indexes, and locks tables. A fresh run works over one
 * shared list, built once from the name array, while a resume empties only the tables named by the
 * step rows of the group it redoes. Failures take two forms. Functions returning a Status hand the
 * refusal to their caller, while a table that cannot be emptied or a constraint failure goes to
 * RaiseConversionError. KillPoint calls between the units of work let tests stop a run part way.
 */
#include "TargetTables.h"

#include <algorithm>

#include "ConversionError.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "KVCOREException.h"
#include "KillHook.h"
#include "SQLConnection.h"
#include "SQLException.h"
#include "SQLIndexList.h"
#include "SQLSchema.h"
#include "SQLSelect.h"
#include "SQLStatement.h"
#include "StepTableRow.h"

namespace duvodu {

// The closing null ends the loop in TargetTableList, so it must stay last. The order here is the
// order in which the tables are truncated and handed to the index and lock routines. A repeated
// name is harmless, because the list built from this array keeps the first occurrence.
const char* const TargetTableNames[] = {
    "M_ALLOWED",
    "M_ALTBLOCKGROUP",
    "M_ALTBLOCKROUTE",
    "M_ALTMOSSUCCPRED",
    "M_ALTMOSTEP",
    "M_ALTMOSTEPGROUP",
    "M_ALTMOSTEPROUTE",
    "M_ALTTRANSACTION",
    "M_AREA",
    "M_BOMITEM",
    "M_BOMALTITEM",
    "M_CALENDAR",
    "M_CLASSRESET",
    "M_COHEADER",
    "M_COLINEITEM",
    "M_CROSSREFCUST",
    "M_CROSSREFSUP",
    "M_CUSTOMER",
    "M_DEFRSCSETUPCLASS",
    "M_DEFRSCSETUP",
    "M_DENIED",
    "M_DEPARTMENT",
    "M_FIRMALLOCATION",
    "M_GNTMONITOR",
    "M_GNTREPORTFILE",
    "M_HSTRSC",
    "M_HSTWORKTEAM",
    "M_INDVISMOSTEP",
    "M_INDVISOPRBLK",
    "M_ITEMCLASS",
    "M_ITEMUOM",
    "M_ITEM",
    "M_LOCK",
    "M_LVLCONSTRAINT",
    "M_LVLMONITOR",
    "M_LVLWORKTEAM",
    "M_MOCHANGERCM",
    "M_MOSTEPSUCCPRED",
    "M_MOSTEPGROUP",
    "M_MOSTEPGROUPSP",
    "M_MOSTEP",
    "M_MO",
    "M_MSGMONITOR",
    "M_NOTE",
    "M_OPERATIONBLOCK",
    "M_OPERATION",
    "M_OPRBLKOPR",
    "M_OPRBLKSETUP",
    "M_OPRBLKSUCCPRED",
    "M_POCHANGERCM",
    "M_POCHANGERCM",
    "M_POHEADER",
    "M_POLINEITEM",
    "M_PERIOD",
    "M_PICTURE",
    "M_PROCESS",
    "M_PURCHASERCM",
    "M_QUALTEAMLIST",
    "M_QUALIFIEDTEAM",
    "M_RCMMONITOR",
    "M_RESOURCE",
    "M_RSCDOWNTIME",
    "M_RSCMOSTEP",
    "M_RSCMODELLIST",
    "M_RSCMODELSETUPRSP",
    "M_RSCMODEL",
    "M_RSCSEQUENCE",
    "M_RSCSETUP",
    "M_SCHANALYST",
    "M_SCHCONSTRAINT",
    "M_SCHRSC",
    "M_SCHSETUP",
    "M_SCHWORKTEAM",
    "M_SETUPCLASS",
    "M_SETUPDURATION",
    "M_SETUP",
    "M_SUPPLIER",
    "M_TEMPALLOCATION",
    "M_TRANSACTION",
    "M_USERMOSTEPMOVE",
    "M_UOMCLASS",
    "M_UOMSYSTEM",
    "M_UOM",
    "M_WORKCENTER",
    "M_WORKSHIFT",
    nullptr,
};

namespace {
SQLConnection* Main() { return SQLConnection::Current(); }
}  // namespace

// Calls the accessor only for its side effect: the list is built at this moment, not at the first
// later use.
void BuildTargetTableList() { TargetTableList(); }

// The reference stays valid until the program ends, since the vector is a function-local static
// that is initialized once and const from then on.
const std::vector<std::string>& TargetTableList() {
  // Data, not state: the names once each, in their order.
  static const std::vector<std::string> list = [] {
    std::vector<std::string> names;
    // M_POCHANGERCM stands twice in the array; the second time find meets the copy already added,
    // so the table is truncated, indexed and locked once.
    for (const char* const* name = TargetTableNames; *name; ++name)
      if (std::find(names.begin(), names.end(), *name) == names.end()) names.emplace_back(*name);
    return names;
  }();
  return list;
}

void ForEachTargetTable(const std::function<void(const std::string&)>& operation) {
  for (const std::string& name : TargetTableList()) operation(name);
}

namespace {

// The old rows would stay, and the load would add to them.
void EmptyTable(SQLStatement& statement, const std::string& name) {
  if (!SQLSchema::TruncateTable(statement, name))
    RaiseConversionError("The table " + name +
                         " of the target could not be emptied (the server's message is in "
                         "the log). The run ends so that no rows are added to the old ones.\n");
}

}  // namespace

// Commits after its one table, so a run that stops during TruncateAllTargetTables leaves the
// tables done so far empty and the later ones untouched.
void TruncateTable(const std::string& name) {
  SQLStatement statement(Main());
  EmptyTable(statement, name);
  Main()->Commit();
}

void TruncateAllTargetTables() {
  int32_t done = 0;
  ForEachTargetTable([&](const std::string& name) {
    TruncateTable(name);
    // Counted after the commit: at "truncate:3" three tables are already empty for good.
    KillPoint("truncate:" + std::to_string(++done));
  });
}

// Selects by group, not by step number: every step whose GroupOf equals the group after the saved
// point adds its purge list. A result outside 2 to kLastGroup gives an empty list, so nothing is
// purged. The tables come back in step order, each once, even when several steps of the group
// write the same one.
std::vector<std::string> PurgeTablesOfResume(int32_t point, std::span<const StepTableRow> steps) {
  const int32_t group = NextExecStep(point);
  std::vector<std::string> tables;
  if (group < 2 || group > kLastGroup) return tables;
  for (const StepTableRow& step : steps) {
    if (GroupOf(step) != group) continue;
    // The comparison is between a std::string and the literal, so equal names match by text even
    // when two steps hold different pointers.
    for (const char* table : step.purge)
      if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.emplace_back(table);
  }
  return tables;
}

// The tables of the target schema with a NOTEID column.
constexpr const char* kTablesWithNotes[] = {
    "M_ALTMOSTEP",     "M_ALTTRANSACTION", "M_AREA",           "M_CALENDAR", "M_COHEADER",   "M_COLINEITEM",
    "M_CUSTOMER",      "M_DEPARTMENT",     "M_HSTWORKTEAM",    "M_ITEM",     "M_ITEMCLASS",  "M_MO",
    "M_MOSTEP",        "M_OPERATION",      "M_OPERATIONBLOCK", "M_POHEADER", "M_POLINEITEM", "M_PROCESS",
    "M_QUALIFIEDTEAM", "M_RESOURCE",       "M_RSCDOWNTIME",    "M_RSCMODEL", "M_SCHANALYST", "M_SETUP",
    "M_SETUPCLASS",    "M_SUPPLIER",       "M_TRANSACTION",    "M_UOMCLASS", "M_WORKCENTER",
};

// The notes of a row are its own: a redone step writes them again, so the
// notes its purged rows refer to go first. (The resume's own cut of M_NOTE
// by id misses those written before a crash inside the save itself.)
void PurgeNotesOf(const std::string& table) {
  if (std::find(std::begin(kTablesWithNotes), std::end(kTablesWithNotes), table) == std::end(kTablesWithNotes)) return;
  // The subselect reads the rows of the table itself, so this must run while they still exist;
  // after the table is emptied it would find no ids and the notes would stay behind.
  Main()->ExecuteText("DELETE FROM M_NOTE WHERE NOTEID IN (SELECT NOTEID FROM " + table + " WHERE NOTEID IS NOT NULL)");
}

// Works in two passes: first the notes of all the tables, then the tables. Unlike TruncateTable it
// issues no Commit of its own.
void PurgeResumeStepTables(int32_t point, std::span<const StepTableRow> steps) {
  const std::vector<std::string> tables = PurgeTablesOfResume(point, steps);
  for (const std::string& table : tables) PurgeNotesOf(table);
  SQLStatement statement(Main());
  int32_t done = 0;
  for (const std::string& table : tables) {
    EmptyTable(statement, table);
    KillPoint("purge:" + std::to_string(++done));
  }
}

// Refuses only when the query ran and found no row. Other servers, and a connection whose
// VendorVerified is not 1, pass without a query.
Status CheckIndexStorage() {
  if (Main()->Dbms() != SQLDbms::SqlServer || Main()->VendorVerified() != 1) return Status::Ok();
  char name[129] = {};
  try {
    SQLSelect select(Main());
    select.BindString("name", name, sizeof name);
    select.AddTable("sys.filegroups");
    select.Where().Append("name = 'XRV_INDEX'");
    select.Execute();
    if (select.Fetch()) return Status::Ok();
  } catch (const KvException&) {
    // A lookup that fails proves nothing about the filegroup, so it does not stop the run.
    return Status::Ok();
  }
  return Status::Failed(
      "The target database has no filegroup XRV_INDEX, where the run creates the indexes. Add it "
      "(ALTER DATABASE ... ADD FILEGROUP XRV_INDEX, and a file to it). This run ends without changing "
      "anything.\n");
}

// Two kinds of failure end the run here: an exception, reported with the server's text, and a
// false result, reported with the tables collected in failed.
void DisableConstraints() {
  SQLStatement statement(Main());
  std::vector<std::string> failed;
  try {
    if (SQLSchema::DisableAllConstraints(statement, &failed)) return;
  } catch (const SQLException& e) {
    RaiseConversionError(std::string("The constraints of the target could not be disabled: ") + e.what() + "\n");
  }
  std::string names;
  // The separator goes before every name but the first: M_ITEM and M_MO give "M_ITEM, M_MO". With
  // no names collected, the message below says "a table" instead.
  for (const std::string& table : failed) names += (names.empty() ? "" : ", ") + table;
  RaiseConversionError("The constraints of the target could not be disabled on " +
                       (names.empty() ? std::string("a table") : names) + " (the server's message is in the log).\n");
}

void EnableConstraints() {
  SQLStatement statement(Main());
  // Every row loaded is checked: a row that breaks a key (its constraint and
  // table named by the server's message) ends the run.
  try {
    SQLSchema::EnableAllConstraints(statement);
  } catch (const SQLException& e) {
    RaiseConversionError(std::string("The constraints of the target could not be enabled: ") + e.what() + "\n");
  }
}

void DropTargetIndexes() { DropIndexesOfTables(TargetTableList()); }

// The callback only counts progress for the kill points; creating the indexes is left to
// CreateIndexesOfTables.
void CreateTargetIndexes() {
  int32_t done = 0;
  CreateIndexesOfTables(TargetTableList(), [&](const std::string& name) {
    // Names that SQLFindIndexTable does not know are left out of the count, so K in "indexes:K" is
    // not a position in the target list.
    if (!SQLFindIndexTable(name)) return;
    // The first counted table passes two points, "finish:indexes" and then "indexes:1".
    if (++done == 1) KillPoint("finish:indexes");
    KillPoint("indexes:" + std::to_string(done));
  });
}

// Anything short of a lock on the whole list counts as failure, and it is returned, not raised, so
// the caller decides how the run ends.
Status LockTargetTables() {
  SQLStatement statement(Main());
  if (SQLSchema::LockTables(statement, TargetTableList())) return Status::Ok();
  return Status::Failed("Error! The target tables could not all be locked.\n");
}

}  // namespace duvodu
