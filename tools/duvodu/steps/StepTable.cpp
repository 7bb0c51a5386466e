#include "StepTable.h"

#include "BomItems.h"
#include "Calendars.h"
#include "CrossReferences.h"
#include "FirmAllocations.h"
#include "ItemUoms.h"
#include "Items.h"
#include "LineItems.h"
#include "MoSteps.h"
#include "OldSchema.h"
#include "OperationBlocks.h"
#include "Operations.h"
#include "OprBlkSuccPreds.h"
#include "OrderRecords.h"
#include "PartnersAndOrders.h"
#include "Processes.h"
#include "Resources.h"
#include "RscModelLists.h"
#include "SetupClasses.h"
#include "SetupDurations.h"
#include "Transactions.h"
#include "Uoms.h"
#include "WorkTeamHistory.h"

namespace duvodu {

using namespace oldrec;

namespace {

// A step without a progress or summary of the row starts or adds its own
// (a step of several record walks or of counts of its own). A step redone on
// resume first loses what it wrote before: its purge list holds every table
// it inserts into (M_NOTE excepted: the resume deletes the notes of the
// interrupted step by id).
const StepTableRow kSteps[] = {
    {1, "ConvertCalendars", ConvertCalendars, 1, 1, {}, nullptr, {"M_CALENDAR", "M_WORKSHIFT", "M_PERIOD"}},
    {2,
     "ConvertResources",
     ConvertResources,
     2,
     2,
     {},
     nullptr,
     {"M_ALLOWED", "M_AREA", "M_DENIED", "M_DEPARTMENT", "M_RESOURCE", "M_RSCDOWNTIME", "M_RSCMODEL", "M_WORKCENTER",
      "M_RSCSEQUENCE"}},
    {3, "ConvertSetupClasses", ConvertSetupClasses, 3, 3, {}, nullptr, {"M_SETUPCLASS", "M_CLASSRESET"}},
    {4, "ConvertSetups", ConvertSetups, 4, 4, {"DBAJS", kDbajs}, nullptr, {"M_SETUP"}},
    {5,
     "ConvertSetupDurations",
     ConvertSetupDurations,
     5,
     5,
     {},
     nullptr,
     {"M_DEFRSCSETUPCLASS", "M_DEFRSCSETUP", "M_RSCSETUP", "M_SETUPDURATION"}},
    {6, "ConvertUoms", ConvertUoms, 6, 6, {}, "UOM", {"M_UOMCLASS", "M_UOMSYSTEM", "M_UOM"}},
    {7, "ConvertItems", ConvertItems, 7, 7, {"DBPCE", kDbpce}, "Item", {"M_ITEM"}},
    {8, "ConvertOperations", ConvertOperations, 8, 8, {"DBOPN", kDbopn}, "Operation", {"M_OPERATION"}},
    {9, "ConvertQualifiedTeams", ConvertQualifiedTeams, 9, 0, {"DBGRS", kDbgrs}, "QualifiedTeam", {"M_QUALIFIEDTEAM"}},
    {10, "ConvertQualTeamLists", ConvertQualTeamLists, 9, 9, {"DBOGC", kDbogc}, "QualTeamList", {"M_QUALTEAMLIST"}},
    {11, "ConvertRscModelLists", ConvertRscModelLists, 10, 0, {"DBCMP", kDbcmp}, "ResourceList", {"M_RSCMODELLIST"}},
    // The progress counts the responsibilities; it ticks for the rows they give.
    {12,
     "ConvertRscModelSetupRsps",
     ConvertRscModelSetupRsps,
     10,
     10,
     {"DBAJR", kDbajr},
     "RscModelSetupRsp",
     {"M_RSCMODELSETUPRSP"}},
    {13, "ConvertProcesses", ConvertProcesses, 11, 11, {"DBPCD", kDbpcd}, "Process", {"M_PROCESS"}},
    {14,
     "ConvertOperationBlocks",
     ConvertOperationBlocks,
     12,
     0,
     {"DBBOM", kDbpcd},
     nullptr,
     {"M_OPERATIONBLOCK", "M_INDVISOPRBLK", "M_OPRBLKOPR", "M_ALTBLOCKGROUP", "M_ALTBLOCKROUTE"}},
    {15, "ConvertOprBlkSetups", ConvertOprBlkSetups, 12, 12, {"DBBAC", kDbbac}, "OprBlkSetup", {"M_OPRBLKSETUP"}},
    {16, "ConvertBomItems", ConvertBomItems, 13, 0, {"DBBPC", kDbbpc}, "BomItem", {"M_BOMITEM"}},
    {17, "ConvertOprBlkSuccPreds", ConvertOprBlkSuccPreds, 13, 13, {"DBLSP", kDbpcd}, nullptr, {"M_OPRBLKSUCCPRED"}},
    {18,
     "ConvertCustomersAndSuppliers",
     ConvertCustomersAndSuppliers,
     14,
     14,
     {"DBCLI", kDbcli},
     nullptr,
     {"M_CUSTOMER", "M_SUPPLIER"}},
    {19, "ConvertOrderHeaders", ConvertOrderHeaders, 15, 15, {"DBCMD", kDbcmd}, nullptr, {"M_COHEADER", "M_POHEADER"}},
    {20,
     "ConvertLineItems",
     ConvertLineItems,
     16,
     16,
     {},
     nullptr,
     {"M_COLINEITEM", "M_MO", "M_POLINEITEM", "M_PURCHASERCM"}},
    {21, "ConvertMoSteps", ConvertMoSteps, 17, 0, {}, nullptr, {"M_INDVISMOSTEP", "M_MOSTEP"}},
    {22, "LinkMosToMoSteps", LinkMosToMoSteps, 17, 0, {}, nullptr, {}},
    {23, "ConvertMoStepSuccPreds", ConvertMoStepSuccPreds, 17, 17, {}, "MOStepSuccPred", {"M_MOSTEPSUCCPRED"}},
    {24,
     "ConvertWorkTeamHistory",
     ConvertWorkTeamHistory,
     18,
     18,
     {},
     nullptr,
     {"M_HSTRSC", "M_HSTWORKTEAM", "M_RSCMOSTEP", "M_SCHRSC", "M_SCHWORKTEAM"}},
    // The linked subassemblies are marked also when the step is skipped on resume.
    {25,
     "ConvertTransactions",
     ConvertTransactions,
     19,
     0,
     {"DBTRN", kDbtrn},
     "Transaction",
     {"M_TRANSACTION", "M_TEMPALLOCATION"},
     ConvertLinkedSubassembly},
    {26, "ConvertFirmAllocations", ConvertFirmAllocations, 19, 19, {"DBTTC", kDbttc}, nullptr, {"M_FIRMALLOCATION"}},
    {27,
     "ConvertCrossReferences",
     ConvertCrossReferences,
     kAlwaysRuns,
     0,
     {},
     nullptr,
     {"M_CROSSREFSUP", "M_CROSSREFCUST"}},
    {28, "ConvertItemUoms", ConvertItemUoms, 20, 0, {}, nullptr, {"M_ITEMUOM"}},
};

}  // namespace

std::span<const StepTableRow> ConversionSteps() { return kSteps; }

}  // namespace duvodu
