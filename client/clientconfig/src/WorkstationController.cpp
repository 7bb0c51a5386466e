/*
 * Hands each request to a free function; Configure looks the menu folders up on every call, so a
 * changed environment takes effect without a restart.
 */
#include "ConfigureWorkstation.h"
#include "DirectoryShareBrowser.h"
#include "PontivaController.h"

std::vector<std::string> WorkstationController::Computers() { return ListNetworkComputers(); }

std::vector<std::string> WorkstationController::Shares(const std::string& computer) {
  return ListComputerShares(computer);
}

void WorkstationController::Configure(const std::string& computer, const std::string& share) {
  ConfigureWorkstation(computer, share, CurrentMenuFolders());
}
