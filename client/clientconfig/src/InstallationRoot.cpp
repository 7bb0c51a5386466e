#include "InstallationRoot.h"

#include "DirectoryShareBrowser.h"
#include "PontivaError.h"

namespace {

// A single folder name below the base: nothing that climbs out or splits.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\"\n\r") == std::string::npos;
}

}  // namespace

std::string InstallationRoot(const std::string& computer, const std::string& share) {
  if (share.empty()) throw PontivaError(kNoShareName);
  const std::string host = computer.empty() ? LocalComputerName() : computer;
  if (!IsPlainName(host) || !IsPlainName(share)) throw PontivaError(kInvalidInstallation);
  return ShareBase() + "/" + host + "/" + share + "/";
}
