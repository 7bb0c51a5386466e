// The conversion steps in run order. A converter's engineer adds its rows
// here (and the #include of its header); a step whose converter does not
// exist yet is simply absent. The rows of all 28 steps, to copy from:
//
//  {1, "ConvertCalendars", ConvertCalendars, 1, 1, {"M_CALENDAR", "M_WORKSHIFT", "M_PERIOD"}},
//  {2, "ConvertResources", ConvertResources, 2, 2, {"M_ALLOWED", "M_AREA", "M_DENIED", "M_DEPARTMENT",
//      "M_RESOURCE", "M_RSCDOWNTIME", "M_RSCMODEL", "M_WORKCENTER", "M_RSCSEQUENCE"}},
//  {3, "ConvertSetupClasses", ConvertSetupClasses, 3, 3, {"M_SETUPCLASS", "M_CLASSRESET"}},
//  {4, "ConvertSetups", ConvertSetups, 4, 4, {"M_SETUP"}},
//  {5, "ConvertSetupDurations", ConvertSetupDurations, 5, 5,
//      {"M_DEFRSCSETUPCLASS", "M_DEFRSCSETUP", "M_RSCSETUP", "M_SETUPDURATION"}},
//  {6, "ConvertUoms", ConvertUoms, 6, 6, {"M_UOMCLASS", "M_UOMSYSTEM", "M_UOM"}},
//  {7, "ConvertItems", ConvertItems, 7, 7, {"M_ITEM"}},
//  {8, "ConvertOperations", ConvertOperations, 8, 8, {"M_OPERATION"}},
//  {9, "ConvertQualifiedTeams", ConvertQualifiedTeams, 9, 0, {"M_QUALIFIEDTEAM"}},
//  {10, "ConvertQualTeamLists", ConvertQualTeamLists, 9, 9, {"M_QUALTEAMLIST"}},
//  {11, "ConvertRscModelLists", ConvertRscModelLists, 10, 0, {"M_RSCMODELLIST"}},
//  {12, "ConvertRscModelSetupRsps", ConvertRscModelSetupRsps, 10, 10, {"M_RSCMODELSETUPRSP"}},
//  {13, "ConvertProcesses", ConvertProcesses, 11, 11, {"M_PROCESS"}},
//  {14, "ConvertOperationBlocks", ConvertOperationBlocks, 12, 0, {"M_OPERATIONBLOCK", "M_INDVISOPRBLK",
//      "M_OPRBLKOPR", "M_ALTBLOCKGROUP", "M_ALTBLOCKROUTE"}},
//  {15, "ConvertOprBlkSetups", ConvertOprBlkSetups, 12, 12, {"M_OPRBLKSETUP"}},
//  {16, "ConvertBomItems", ConvertBomItems, 13, 0, {"M_BOMITEM"}},
//  {17, "ConvertOprBlkSuccPreds", ConvertOprBlkSuccPreds, 13, 13, {"M_OPRBLKSUCCPRED"}},
//  {18, "ConvertCustomersAndSuppliers", ConvertCustomersAndSuppliers, 14, 14, {"M_CUSTOMER", "M_SUPPLIER"}},
//  {19, "ConvertOrderHeaders", ConvertOrderHeaders, 15, 15, {"M_COHEADER", "M_POHEADER"}},
//  {20, "ConvertLineItems", ConvertLineItems, 16, 16, {"M_COLINEITEM", "M_MO", "M_POLINEITEM", "M_PURCHASERCM"}},
//  {21, "ConvertMoSteps", ConvertMoSteps, 17, 0, {"M_INDVISMOSTEP", "M_MOSTEP"}},
//  {22, "LinkMosToMoSteps", LinkMosToMoSteps, 17, 0, {}},
//  {23, "ConvertMoStepSuccPreds", ConvertMoStepSuccPreds, 17, 17, {"M_MOSTEPSUCCPRED"}},
//  {24, "ConvertWorkTeamHistory", ConvertWorkTeamHistory, 18, 18, {"M_HSTRSC", "M_HSTWORKTEAM", "M_RSCMOSTEP",
//      "M_SCHRSC", "M_SCHWORKTEAM"}},
//  {25, "ConvertTransactions", ConvertTransactions, 19, 0, {"M_TRANSACTION", "M_TEMPALLOCATION"}},
//  {26, "ConvertFirmAllocations", ConvertFirmAllocations, 19, 19, {"M_FIRMALLOCATION"}},
//  {27, "ConvertCrossReferences", ConvertCrossReferences, kAlwaysRuns, 0, {"M_CROSSREFSUP", "M_CROSSREFCUST"}},
//  {28, "ConvertItemUoms", ConvertItemUoms, 20, 0, {"M_ITEMUOM"}},
//
// A step redone on resume first loses what it wrote before: its purge list
// holds every table it inserts into (M_NOTE excepted: the resume deletes the
// notes of the interrupted step by id).
#include "StepTable.h"

#include "BomItems.h"
#include "Calendars.h"
#include "CrossReferences.h"
#include "FirmAllocations.h"
#include "ItemConv.h"
#include "Items.h"
#include "LineItems.h"
#include "MoSteps.h"
#include "OperationBlocks.h"
#include "Operations.h"
#include "OprBlkSuccPreds.h"
#include "PartnersAndOrders.h"
#include "Processes.h"
#include "Resources.h"
#include "RscModelLists.h"
#include "SetupClasses.h"
#include "SetupDurations.h"
#include "Transactions.h"
#include "UomTable.h"
#include "WorkTeamHistory.h"

std::span<const ConversionStep> ConversionSteps() {
  static const std::vector<ConversionStep> steps = {
      {1, "ConvertCalendars", ConvertCalendars, 1, 1, {"M_CALENDAR", "M_WORKSHIFT", "M_PERIOD"}},
      {2,
       "ConvertResources",
       ConvertResources,
       2,
       2,
       {"M_ALLOWED", "M_AREA", "M_DENIED", "M_DEPARTMENT", "M_RESOURCE", "M_RSCDOWNTIME", "M_RSCMODEL", "M_WORKCENTER",
        "M_RSCSEQUENCE"}},
      {3, "ConvertSetupClasses", ConvertSetupClasses, 3, 3, {"M_SETUPCLASS", "M_CLASSRESET"}},
      {4, "ConvertSetups", ConvertSetups, 4, 4, {"M_SETUP"}},
      {5,
       "ConvertSetupDurations",
       ConvertSetupDurations,
       5,
       5,
       {"M_DEFRSCSETUPCLASS", "M_DEFRSCSETUP", "M_RSCSETUP", "M_SETUPDURATION"}},
      {6, "ConvertUoms", ConvertUoms, 6, 6, {"M_UOMCLASS", "M_UOMSYSTEM", "M_UOM"}},
      {7, "ConvertItems", ConvertItems, 7, 7, {"M_ITEM"}},
      {8, "ConvertOperations", ConvertOperations, 8, 8, {"M_OPERATION"}},
      {9, "ConvertQualifiedTeams", ConvertQualifiedTeams, 9, 0, {"M_QUALIFIEDTEAM"}},
      {10, "ConvertQualTeamLists", ConvertQualTeamLists, 9, 9, {"M_QUALTEAMLIST"}},
      {11, "ConvertRscModelLists", ConvertRscModelLists, 10, 0, {"M_RSCMODELLIST"}},
      {12, "ConvertRscModelSetupRsps", ConvertRscModelSetupRsps, 10, 10, {"M_RSCMODELSETUPRSP"}},
      {13, "ConvertProcesses", ConvertProcesses, 11, 11, {"M_PROCESS"}},
      {14,
       "ConvertOperationBlocks",
       ConvertOperationBlocks,
       12,
       0,
       {"M_OPERATIONBLOCK", "M_INDVISOPRBLK", "M_OPRBLKOPR", "M_ALTBLOCKGROUP", "M_ALTBLOCKROUTE"}},
      {15, "ConvertOprBlkSetups", ConvertOprBlkSetups, 12, 12, {"M_OPRBLKSETUP"}},
      {16, "ConvertBomItems", ConvertBomItems, 13, 0, {"M_BOMITEM"}},
      {17, "ConvertOprBlkSuccPreds", ConvertOprBlkSuccPreds, 13, 13, {"M_OPRBLKSUCCPRED"}},
      {18, "ConvertCustomersAndSuppliers", ConvertCustomersAndSuppliers, 14, 14, {"M_CUSTOMER", "M_SUPPLIER"}},
      {19, "ConvertOrderHeaders", ConvertOrderHeaders, 15, 15, {"M_COHEADER", "M_POHEADER"}},
      {20, "ConvertLineItems", ConvertLineItems, 16, 16, {"M_COLINEITEM", "M_MO", "M_POLINEITEM", "M_PURCHASERCM"}},
      {21, "ConvertMoSteps", ConvertMoSteps, 17, 0, {"M_INDVISMOSTEP", "M_MOSTEP"}},
      {22, "LinkMosToMoSteps", LinkMosToMoSteps, 17, 0, {}},
      {23, "ConvertMoStepSuccPreds", ConvertMoStepSuccPreds, 17, 17, {"M_MOSTEPSUCCPRED"}},
      {24,
       "ConvertWorkTeamHistory",
       ConvertWorkTeamHistory,
       18,
       18,
       {"M_HSTRSC", "M_HSTWORKTEAM", "M_RSCMOSTEP", "M_SCHRSC", "M_SCHWORKTEAM"}},
      {25, "ConvertTransactions", ConvertTransactions, 19, 0, {"M_TRANSACTION", "M_TEMPALLOCATION"}},
      {26, "ConvertFirmAllocations", ConvertFirmAllocations, 19, 19, {"M_FIRMALLOCATION"}},
      {27, "ConvertCrossReferences", ConvertCrossReferences, kAlwaysRuns, 0, {"M_CROSSREFSUP", "M_CROSSREFCUST"}},
      {28, "ConvertItemUoms", ConvertItemUoms, 20, 0, {"M_ITEMUOM"}},
  };
  return steps;
}

int32_t GroupOf(const ConversionStep& step) { return step.skipPoint == kAlwaysRuns ? kLastGroup : step.skipPoint; }
