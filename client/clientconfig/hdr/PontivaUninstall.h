#pragma once
// The command line's /UNINSTALL switch (any case) and its action.
#include <ostream>

bool HasUninstallSwitch(int argc, char** argv);
// Removes the menu entries; failures go to `errors`. Exit code: 0 or 1.
int RunUninstall(std::ostream& errors);
