/*
 * Lists computers and their shares by reading two levels of folders below the share base, which is
 * looked up again for each listing.
 */
#include "DirectoryShareBrowser.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden folders, "." and ".." alike
    struct stat st {};
    // stat follows links, so a link to a folder is listed too.
    if (stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string ShareBase() {
  const char* base = std::getenv("PONTIVA_SHARE_BASE");
  std::string text = base != nullptr && *base != '\0' ? base : "/net";
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::vector<std::string> ListNetworkComputers() { return SubFolders(ShareBase()); }

std::vector<std::string> ListComputerShares(const std::string& computer) {
  const std::string name = computer.empty() ? LocalComputerName() : computer;
  // The name must be a single folder, or the listing would leave its place below the base.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return {};
  auto shares = SubFolders(ShareBase() + "/" + name);
  // back() needs a non-empty name, which SubFolders ensures.
  std::erase_if(shares, [](const std::string& s) { return s.back() == '$'; });
  return shares;
}

std::string LocalComputerName() {
  // One byte is held back so that a cut name still ends in zero.
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}
