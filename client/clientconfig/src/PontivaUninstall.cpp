/*
 * Finds the uninstall switch in any letter case, removes the menu entries, and turns each failure
 * into one line on the stream and exit code 1.
 */
#include "PontivaUninstall.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "ClientShortcuts.h"

bool HasUninstallSwitch(int argc, char** argv) {
  // argv[0] is the program's own path, so the search starts at 1.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::transform(arg.begin(), arg.end(), arg.begin(), [](unsigned char c) { return std::toupper(c); });
    if (arg == "/UNINSTALL") return true;
  }
  return false;
}

int RunUninstall(std::ostream& errors) {
  const auto failures = RemoveClientShortcuts(CurrentMenuFolders());
  for (const auto& f : failures) errors << "Pontiva: " << f << '\n';
  return failures.empty() ? 0 : 1;
}
