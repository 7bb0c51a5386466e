/*
 * Frames the program's title between two lines of dashes of the same length, its outer spaces
 * included, and leaves an empty line below.
 */
#include "KVFRONTBanner.h"

#include <iostream>
#include <string>

void KvPrintBanner(const char* programName, std::ostream& out) {
  const std::string title = std::string(" Vudurorir/") + programName + " ";
  const std::string dashes(title.size(), '-');
  out << dashes << '\n' << title << '\n' << dashes << '\n' << std::flush << '\n' << std::flush;
}

void KvPrintBanner(const char* programName) { KvPrintBanner(programName, std::cout); }
