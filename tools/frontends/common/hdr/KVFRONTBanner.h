#pragma once
// The title block each front-end writes first.
#include <ostream>

void KvPrintBanner(const char* programName, std::ostream& out);
void KvPrintBanner(const char* programName);
