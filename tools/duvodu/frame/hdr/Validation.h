#pragma once
// The checks a fresh conversion runs on the old database first: codes the
// target would take as equal, operation types it no longer has, recursive
// setup class resets, duplicate qualified teams and phantom bill-of-material
// entries of purchased items. Every check runs to its end and reports every
// finding through the log.
#include <cstdint>
#include <string>

#include "OldAddress.h"
#include "Status.h"

namespace duvodu {

// "Validation phase...", the seven checks, "Done\n"; Ok when none found
// anything, else Failed (the findings are in the log).
Status ValidateSourceDatabase();

bool CheckDuplicateResourceCodes();
bool CheckConditionalOperations();
bool CheckDuplicateUomCodes();
bool CheckDuplicatePartCodes();
bool CheckRecursiveClassResets();
bool CheckDuplicateQualifiedTeams();
bool CheckPhantomBomOfPurchasedItems();

// Codes as the target compares them: high characters translated, trailing
// blanks dropped, ASCII letters lower-cased.
std::string ComparableCode(const std::string& raw);

}  // namespace duvodu
