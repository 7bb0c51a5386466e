// The validation phase's checks over the old database.
#include "Validation.h"

#include <set>
#include <unordered_set>
#include <utility>

#include "ClassResetWalk.h"
#include "ColumnText.h"
#include "ConversionLog.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "OldSchema.h"

namespace duvodu {

using namespace oldrec;

namespace {

// The largest size_t, given to ColumnText as its limit so that codes are compared and shown at
// full length.
constexpr size_t kUnbounded = static_cast<size_t>(-1);

std::string Shown(const std::string& raw) { return ColumnText(raw, kUnbounded); }

// Changes only the bytes A to Z, whatever the locale: "Ab-7" becomes "ab-7", while accented
// letters keep their case and so still count as different.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Checks 1 and 4: every later record whose code equals an earlier one's,
// reported by `message` with the code in place of its one "%s".
bool CheckDuplicateCodes(int32_t keyField, int32_t recordType, const std::string& message) {
  // The first record with a code is accepted silently and each later one is reported: AB, ab and
  // Ab give two messages, for ab and Ab. The message shows the code in its own case, not the
  // folded form used for comparing.
  bool ok = true;
  std::unordered_set<std::string> seen;
  ForEachRecordByKey(keyField, recordType, [&](OldRecord& record) {
    const std::string raw = record.RawText(kCode, kCodeSize);
    if (!seen.insert(ComparableCode(raw)).second) {
      std::string text = message;
      // The message must contain "%s": without it find returns npos and replace throws
      // std::out_of_range.
      text.replace(text.find("%s"), 2, Shown(raw));
      // The finished text is passed as an argument, not as the format, so a percent sign inside a
      // code is printed as it stands.
      LogMessage("%s", text.c_str());
      ok = false;
    }
  });
  return ok;
}

// Address 0 stands for a missing owner and gives an empty code, so callers can print the result
// without testing first.
std::string CodeAt(db_address address) {
  if (address == 0) return std::string();
  return OldRecord::Peek(address).RawText(kCode, kCodeSize);
}

}  // namespace

// Conversion by ColumnText comes before the folding, so two raw codes are equal here when their
// converted texts differ only in the case of A to Z.
std::string ComparableCode(const std::string& raw) { return AsciiLower(Shown(raw)); }

bool CheckDuplicateResourceCodes() {
  return CheckDuplicateCodes(dbrsc::kCodrscField, kDbrsc,
                             "Error: Duplicate resource code %s. Assign a different code to the resource.\n"
                             "In ULVAR 4.23, codes were case-sensitive. In Kalvex Vudurorir 6.1, codes are not "
                             "case-sensitive.\n");
}

bool CheckConditionalOperations() {
  bool ok = true;
  ForEachRecord(kDbopn, [&](OldRecord& operation) {
    if (operation.I32(dbopn::kTypopn) != typopn::kConditional) return;
    LogMessage(
        "Error: Conditional operation. Assign a different operation type to the operation %s.Conditional "
        "operations are not supported in Kalvex Vudurorir 6.1.\n",
        Shown(operation.RawText(kCode, kCodeSize)).c_str());
    ok = false;
  });
  return ok;
}

// Has its own loop because units keep their code in a field of their own and are read in slot
// order, not by key. The message shows the folded code.
bool CheckDuplicateUomCodes() {
  bool ok = true;
  std::unordered_set<std::string> seen;
  ForEachRecord(kDbunt, [&](OldRecord& unit) {
    const std::string code = ComparableCode(unit.RawText(dbunt::kCodunt, dbunt::kCoduntSize));
    if (!seen.insert(code).second) {
      LogMessage(
          "Error:  Several units of measurement have the same code, %s. Kalvex Vudurorir 6.1 is not "
          "case-sensitive.",
          code.c_str());
      ok = false;
    }
  });
  return ok;
}

bool CheckDuplicatePartCodes() {
  return CheckDuplicateCodes(dbpce::kCodpceField, kDbpce,
                             "Error:  Duplicate part code. Assign a new code to part: %s\n");
}

// Builds the graph on demand: the lambda returns, for one class, the classes its reset pairs lead
// to, and a walk that returns false marks the class as recursive. Each class is used as a starting
// point, so one cycle can be reported more than once.
bool CheckRecursiveClassResets() {
  bool ok = true;
  ClassResetGraph graph([](db_address cls) {
    std::vector<db_address> targets;
    // The visitor ignores its record because RequiredOwnerAddr works from the current one, which
    // ForEachMember has set to the pair being visited.
    ForEachMember(cls, kSetResettingClassPairs,
                  [&](OldRecord&) { targets.push_back(RequiredOwnerAddr(kSetResetClassPairs, "Class reset")); });
    return targets;
  });
  ForEachRecordByKey(dbcla::kCodclaField, kDbcla, [&](OldRecord& cls) {
    if (graph.WalkClassResets(cls.Address())) return;
    LogMessage("Error : Please resolve this recursive class reset : %s\n", Shown(cls.RawText(kCode, 56)).c_str());
    ok = false;
  });
  return ok;
}

// A link is identified by its two owners, operation and team. Three links between the same pair
// give two messages, and a link lacking either owner is skipped.
bool CheckDuplicateQualifiedTeams() {
  bool ok = true;
  std::set<std::pair<db_address, db_address>> seen;
  ForEachRecord(kDbogc, [&](OldRecord&) {
    const db_address operation = OwnerAddr(kSetOperationTeamLinks);
    const db_address team = OwnerAddr(kSetTeamOperationLinks);
    if (operation == 0 || team == 0) return;
    if (seen.insert({operation, team}).second) return;
    const std::string operationCode = CodeAt(operation);
    const std::string teamCode = CodeAt(team);
    LogMessage("Error: Duplicate Qualified Team in operation: %s WorkTeam: %s\n", operationCode.c_str(),
               teamCode.c_str());
    ok = false;
  });
  return ok;
}

// Reports an entry only when it is phantom and its item is purchased; an entry without an item
// cannot be judged and passes.
bool CheckPhantomBomOfPurchasedItems() {
  bool ok = true;
  ForEachRecord(kDbbpc, [&](OldRecord& entry) {
    if (entry.I32(dbbpc::kTypbpc) != typbpc::kPhantom) return;
    const db_address item = OwnerAddr(kSetItemComponents);
    const db_address block = OwnerAddr(kSetBlockComponents);
    if (item == 0) return;
    const OldRecord itemRecord = OldRecord::Peek(item);
    if (itemRecord.I32(dbpce::kTyppce) != typpce::kPurchased) return;
    // Both stay 0 when the entry has no block, and the process also when the block has no list.
    // The error is still logged, with empty codes in those places.
    db_address operation = 0, process = 0;
    if (block != 0) {
      const OldRecord blockRecord = OldRecord::Peek(block);
      operation = blockRecord.Owner(kSetOperationBlocks);
      const db_address list = blockRecord.Owner(kSetListBlocks);
      if (list != 0) process = OwnerOf(list, kSetProcessLists);
    }
    const std::string operationCode = CodeAt(operation);
    const std::string processCode = CodeAt(process);
    LogMessage(
        "Error: A purchased item (raw material) cannot have a bill of material entry of type Phantom.\n\tPart %s, "
        "BOM for operation: %s process: %s\n",
        itemRecord.RawText(kCode, kCodeSize).c_str(), operationCode.c_str(), processCode.c_str());
    ok = false;
  });
  return ok;
}

// Each check logs its own findings, so the failed status carries no text.
Status ValidateSourceDatabase() {
  LogMessage("Validation phase...");
  bool ok = true;
  for (bool (*check)() :
       {CheckDuplicateResourceCodes, CheckConditionalOperations, CheckDuplicateUomCodes, CheckDuplicatePartCodes,
        CheckRecursiveClassResets, CheckDuplicateQualifiedTeams, CheckPhantomBomOfPurchasedItems})
    ok = check() && ok;
  LogMessage("Done\n");
  return ok ? Status::Ok() : Status::Failed();
}

}  // namespace duvodu
