#pragma once
// The old database's vocabulary as the conversion reads it: record types,
// sets, fields by number, the bytes every coded record starts with, and the
// kinds of the id map. Each number has one name here and nowhere else.
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace oldrec {

// Record types, by their dictionary names.
constexpr int32_t kDbsys = 10001;
constexpr int32_t kDbbgo = 10002;
constexpr int32_t kDbcdl = 10003;
constexpr int32_t kDbclt = 10004;
constexpr int32_t kDbcnt = 10005;
constexpr int32_t kDbver = 10006;
constexpr int32_t kDbosh = 10007;
constexpr int32_t kDbacc = 10008;
constexpr int32_t kDbprm = 10009;
constexpr int32_t kDbrfs = 10010;
constexpr int32_t kDbcla = 10011;  // setup class
constexpr int32_t kDbcps = 10012;  // class reset pair
constexpr int32_t kDbajs = 10013;  // setup
constexpr int32_t kDbaac = 10014;  // setup duration
constexpr int32_t kDbsec = 10015;  // calendar section
constexpr int32_t kDbhor = 10016;  // calendar
constexpr int32_t kDbqrt = 10017;  // workshift
constexpr int32_t kDbmmt = 10018;  // moment of a workshift
constexpr int32_t kDbrsc = 10019;  // resource or resource model
constexpr int32_t kDbart = 10020;  // down time
constexpr int32_t kDblbr = 10021;
constexpr int32_t kDbrrc = 10022;  // resource relation
constexpr int32_t kDbrac = 10023;  // resource setup
constexpr int32_t kDbucl = 10024;  // unit class
constexpr int32_t kDbusy = 10025;  // unit system
constexpr int32_t kDbunt = 10026;  // unit
constexpr int32_t kDbpce = 10027;  // item (part)
constexpr int32_t kDbpuc = 10028;  // unit of an item
constexpr int32_t kDbtrn = 10029;  // transaction
constexpr int32_t kDbttc = 10030;  // firm allocation
constexpr int32_t kDbpcd = 10031;  // process
constexpr int32_t kDblst = 10032;  // list of a routing
constexpr int32_t kDblsp = 10033;  // link between lists
constexpr int32_t kDbbom = 10034;  // operation block
constexpr int32_t kDbbpc = 10035;  // component
constexpr int32_t kDbrpl = 10036;
constexpr int32_t kDbbac = 10037;  // block setup
constexpr int32_t kDbopn = 10038;  // operation
constexpr int32_t kDbogc = 10039;  // operation-team link
constexpr int32_t kDbgrs = 10040;  // qualified team
constexpr int32_t kDbcmp = 10041;  // entry of a team or model list
constexpr int32_t kDbajr = 10042;  // setup responsibility
constexpr int32_t kDbcli = 10043;  // trading partner
constexpr int32_t kDbspc = 10044;  // cross-reference
constexpr int32_t kDbcmd = 10045;  // order
constexpr int32_t kDbitm = 10046;  // line item
constexpr int32_t kDbbts = 10047;  // MO step
constexpr int32_t kDbbps = 10048;  // successor-predecessor link
constexpr int32_t kDbebt = 10049;  // work team record
constexpr int32_t kDberc = 10050;  // resource of a work team record
constexpr int32_t kDbeac = 10051;

// Sets, named owner then members.
constexpr int32_t kSetSysReferencePartner = 20002;     // DBSYS -> DBCLT
constexpr int32_t kSetSysCounters = 20003;             // DBSYS -> DBCNT
constexpr int32_t kSetResetClassPairs = 20007;         // DBCLA (the class reset) -> DBCPS
constexpr int32_t kSetResettingClassPairs = 20008;     // DBCLA (the class that resets) -> DBCPS
constexpr int32_t kSetClassSetups = 20009;             // DBCLA -> DBAJS
constexpr int32_t kSetFirstSetupDurations = 20010;     // DBAJS (first setup) -> DBAAC
constexpr int32_t kSetResourceDurations = 20011;       // DBRSC (change resource) -> DBAAC, optional
constexpr int32_t kSetSecondSetupDurations = 20012;    // DBAJS (second setup) -> DBAAC
constexpr int32_t kSetSectionCalendars = 20013;        // DBSEC -> DBHOR
constexpr int32_t kSetWorkshiftMoments = 20014;        // DBQRT -> DBMMT
constexpr int32_t kSetCalendarWorkshifts = 20015;      // DBHOR -> DBQRT
constexpr int32_t kSetCalendarResources = 20016;       // DBHOR -> DBRSC
constexpr int32_t kSetResourceDownTimes = 20017;       // DBRSC -> DBART
constexpr int32_t kSetRelationsFrom = 20019;           // DBRSC (from side) -> DBRRC
constexpr int32_t kSetRelationsTo = 20020;             // DBRSC (to side) -> DBRRC
constexpr int32_t kSetSetupResourceSetups = 20021;     // DBAJS -> DBRAC
constexpr int32_t kSetResourceSetups = 20022;          // DBRSC -> DBRAC
constexpr int32_t kSetUomClassSystems = 20023;         // DBUCL -> DBUSY
constexpr int32_t kSetUomSystemUnits = 20024;          // DBUSY -> DBUNT
constexpr int32_t kSetUomUses = 20026;                 // DBUNT -> DBPUC, DBITM, DBBPC
constexpr int32_t kSetItemUnits = 20027;               // DBPCE -> DBPUC
constexpr int32_t kSetItemTransactions = 20028;        // DBPCE -> DBTRN
constexpr int32_t kSetLineItemTransactions = 20029;    // DBITM -> DBTRN
constexpr int32_t kSetStepTransactions = 20030;        // DBBTS -> DBTRN
constexpr int32_t kSetProducerAllocations = 20032;     // DBTRN (producer) -> DBTTC
constexpr int32_t kSetConsumerAllocations = 20033;     // DBTRN (consumer) -> DBTTC
constexpr int32_t kSetItemProcesses = 20034;           // DBPCE -> DBPCD
constexpr int32_t kSetLinksFromList = 20035;           // DBLST -> DBLSP
constexpr int32_t kSetLinksToList = 20036;             // DBLST -> DBLSP
constexpr int32_t kSetOperationBlocks = 20037;         // DBOPN -> DBBOM
constexpr int32_t kSetListBlock = 20038;               // DBLST -> the DBBOM standing for it
constexpr int32_t kSetItemComponents = 20039;          // DBPCE -> DBBPC
constexpr int32_t kSetBlockComponents = 20042;         // DBBOM -> DBBPC
constexpr int32_t kSetSetupBlockSetups = 20043;        // DBAJS -> DBBAC
constexpr int32_t kSetBlockBlockSetups = 20044;        // DBBOM -> DBBAC
constexpr int32_t kSetListBlocks = 20045;              // DBLST -> DBBOM
constexpr int32_t kSetProcessLists = 20046;            // DBPCD -> DBLST, nested ones too
constexpr int32_t kSetTeamOperationLinks = 20048;      // DBGRS -> DBOGC
constexpr int32_t kSetOperationTeamLinks = 20049;      // DBOPN -> DBOGC
constexpr int32_t kSetResourceEntries = 20050;         // DBRSC (resource or model) -> DBCMP
constexpr int32_t kSetClassResponsibilities = 20051;   // DBCLA -> DBAJR
constexpr int32_t kSetEntryResponsibilities = 20052;   // DBCMP -> DBAJR
constexpr int32_t kSetTeamEntries = 20053;             // DBGRS -> DBCMP
constexpr int32_t kSetItemCrossReferences = 20055;     // DBPCE -> DBSPC
constexpr int32_t kSetPartnerCrossReferences = 20056;  // DBCLI -> DBSPC
constexpr int32_t kSetPartnerOrders = 20057;           // DBCLI -> DBCMD
constexpr int32_t kSetOrderLineItems = 20059;          // DBCMD -> DBITM
constexpr int32_t kSetItemLineItems = 20060;           // DBPCE -> DBITM
constexpr int32_t kSetProcessLineItems = 20061;        // DBPCD -> DBITM
constexpr int32_t kSetParentLineItem = 20062;          // DBITM -> DBITM (sub-assemblies)
constexpr int32_t kSetLineItemSteps = 20063;           // DBITM -> DBBTS
constexpr int32_t kSetBlockSteps = 20064;              // DBBOM -> DBBTS
constexpr int32_t kSetSecondBlockSteps = 20065;        // DBBOM -> DBBTS, optional
constexpr int32_t kSetSuccessorLinks = 20067;          // DBBTS -> DBBPS
constexpr int32_t kSetPredecessorLinks = 20068;        // DBBTS -> DBBPS
constexpr int32_t kSetResourceHistoryEntries = 20069;  // DBRSC -> DBERC
constexpr int32_t kSetWorkTeamResources = 20070;       // DBEBT -> DBERC
constexpr int32_t kSetStepWorkTeams = 20074;           // DBBTS -> DBEBT

// Fields by number: keys, and the text chains read as notes or lines.
constexpr int32_t kSystemKey = 1000;
constexpr int32_t kClassCodeKey = 11002;
constexpr int32_t kClassNote = 11013;
constexpr int32_t kSetupNote = 13007;
constexpr int32_t kCalendarCodeKey = 16002;
constexpr int32_t kCalendarNote = 16005;
constexpr int32_t kResourceCodeKey = 19002;
constexpr int32_t kResourceNote = 19022;
constexpr int32_t kResourceLocation = 19023;
constexpr int32_t kUomClassCodeKey = 24000;
constexpr int32_t kItemCodeKey = 27002;
constexpr int32_t kItemLongDescription = 27034;
constexpr int32_t kItemNote = 27035;
constexpr int32_t kTransactionUserInfo = 29011;
constexpr int32_t kTransactionNote = 29012;
constexpr int32_t kProcessNote = 31010;
constexpr int32_t kListName = 32001;
constexpr int32_t kBlockNote = 34007;
constexpr int32_t kOperationNote = 38025;
constexpr int32_t kTeamNote = 40006;
constexpr int32_t kPartnerNote = 43009;
constexpr int32_t kPartnerAddress = 43010;
constexpr int32_t kOrderNote = 45014;
constexpr int32_t kLineItemNote = 46026;
constexpr int32_t kStepNote = 47026;
constexpr int32_t kWorkTeamNote = 49011;

// Byte offsets and values of fields. Every coded record starts with its
// creation and modification dates.
constexpr size_t kCreated = 0;
constexpr size_t kModified = 4;
constexpr size_t kCode = 8;
constexpr size_t kCodeSize = 51;
constexpr size_t kCodeChars = 50;  // of kCodeSize, without the terminating zero
constexpr size_t kDescription = 59;
constexpr size_t kDescriptionSize = 31;
constexpr size_t kEntryResourceKind = 12;  // of a DBCMP
constexpr size_t kTtcQty = 0;              // of a DBTTC
constexpr size_t kTtcFirm = 8;             // of a DBTTC: kFirm for a firm allocation
constexpr int32_t kFirm = 1;

}  // namespace oldrec

// Kinds of the id map: which row made from an old record an entry's id is.
enum class IdKind : int32_t {
  kPrimary = -1,                 // every converted record: its primary row
  kWorkTeamHistory = 1,          // DBEBT: M_HSTWORKTEAM
  kWorkTeamAssignment = 2,       // DBEBT of record kind 1: marker 1
  kWorkTeamOther = 3,            // DBEBT of record kind 3: marker 1
  kCustomer = 4,                 // DBCLI: M_CUSTOMER
  kSupplier = 5,                 // DBCLI: M_SUPPLIER
  kReferenceSupplier = 6,        // DBCLI: M_SUPPLIER of the partner of the reference code
  kStepMo = 7,                   // DBBTS: its work order (M_MO)
  kStepGroupHead = 8,            // DBBTS: M_INDVISMOSTEP of a group head
  kCoLineItem = 9,               // DBITM: M_COLINEITEM
  kPoLineItem = 10,              // DBITM: M_POLINEITEM
  kPurchaseRcm = 11,             // DBITM: M_PURCHASERCM
  kLineItemMo = 12,              // DBITM: M_MO
  kOperationBlock = 13,          // DBBOM: M_OPERATIONBLOCK
  kBlockOperation = 14,          // DBBOM: M_OPERATION
  kTransactionItem = 15,         // DBTRN: the transaction's item
  kSetupClass = 16,              // DBAJS: its M_SETUPCLASS
  kResource = 17,                // DBRSC: M_RESOURCE
  kRscModel = 18,                // DBRSC: M_RSCMODEL
  kHistoryMoStep = 19,           // DBEBT: its M_MOSTEP
  kSupplierCrossReference = 20,  // DBSPC: supplier cross-reference
  kCustomerCrossReference = 21,  // DBSPC: customer cross-reference
};

// Every kind, once. The switch names each: a kind left out of it is a warning
// the build treats as an error, and two kinds of one value do not compile
// (their entries would answer each other's lookups).
constexpr bool IsIdKind(IdKind kind) {
  switch (kind) {
    case IdKind::kPrimary:
    case IdKind::kWorkTeamHistory:
    case IdKind::kWorkTeamAssignment:
    case IdKind::kWorkTeamOther:
    case IdKind::kCustomer:
    case IdKind::kSupplier:
    case IdKind::kReferenceSupplier:
    case IdKind::kStepMo:
    case IdKind::kStepGroupHead:
    case IdKind::kCoLineItem:
    case IdKind::kPoLineItem:
    case IdKind::kPurchaseRcm:
    case IdKind::kLineItemMo:
    case IdKind::kOperationBlock:
    case IdKind::kBlockOperation:
    case IdKind::kTransactionItem:
    case IdKind::kSetupClass:
    case IdKind::kResource:
    case IdKind::kRscModel:
    case IdKind::kHistoryMoStep:
    case IdKind::kSupplierCrossReference:
    case IdKind::kCustomerCrossReference:
      return true;
  }
  return false;
}

constexpr IdKind kIdKinds[] = {
    IdKind::kPrimary,
    IdKind::kWorkTeamHistory,
    IdKind::kWorkTeamAssignment,
    IdKind::kWorkTeamOther,
    IdKind::kCustomer,
    IdKind::kSupplier,
    IdKind::kReferenceSupplier,
    IdKind::kStepMo,
    IdKind::kStepGroupHead,
    IdKind::kCoLineItem,
    IdKind::kPoLineItem,
    IdKind::kPurchaseRcm,
    IdKind::kLineItemMo,
    IdKind::kOperationBlock,
    IdKind::kBlockOperation,
    IdKind::kTransactionItem,
    IdKind::kSetupClass,
    IdKind::kResource,
    IdKind::kRscModel,
    IdKind::kHistoryMoStep,
    IdKind::kSupplierCrossReference,
    IdKind::kCustomerCrossReference,
};

constexpr bool IdKindsListedOnce() {
  for (size_t i = 0; i < std::size(kIdKinds); ++i) {
    if (!IsIdKind(kIdKinds[i])) return false;
    for (size_t j = i + 1; j < std::size(kIdKinds); ++j)
      if (kIdKinds[i] == kIdKinds[j]) return false;
  }
  return true;
}
static_assert(IdKindsListedOnce(), "kIdKinds lists a kind twice");

constexpr size_t KindValuesNamedInTheSwitch() {
  size_t n = 0;
  for (int32_t value = -1; value < 1024; ++value) n += IsIdKind(static_cast<IdKind>(value)) ? 1 : 0;
  return n;
}
static_assert(KindValuesNamedInTheSwitch() == std::size(kIdKinds), "kIdKinds leaves a kind out");
