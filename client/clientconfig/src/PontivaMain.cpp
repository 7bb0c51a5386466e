// Pontiva: sets a workstation up against the installation on a network share,
// or removes its menu entries again with /UNINSTALL.
#include <iostream>

#include "PontivaUninstall.h"

int PontivaMain(int argc, char** argv) {
  if (HasUninstallSwitch(argc, argv)) return RunUninstall(std::cerr);
  std::cerr << "Pontiva: this build has no window; use /UNINSTALL\n";
  return 1;
}

int main(int argc, char** argv) { return PontivaMain(argc, argv); }
