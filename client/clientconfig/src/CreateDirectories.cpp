/*
 * Creates a directory with its parents, and tells beforehand whether that could work. Creation
 * walks the path down from the top, the check walks up to the nearest part that exists; both
 * follow links, so a link to a directory counts as one. The check changes nothing on disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ConfigureWorkstation.h"
#include "PontivaError.h"

void CreateDirectories(const std::string& path) {
  if (path.empty()) throw PontivaError("Cannot create a directory without a name");
  // Starting at 1 skips the leading '/': "/a/b" is handled as "/a", then "/a/b".
  for (size_t pos = 1;; ++pos) {
    pos = path.find('/', pos);
    const std::string part = path.substr(0, pos);
    struct stat st {};
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        throw PontivaError("Cannot create the directory " + path + ": " + part + " is not a directory");
    } else if (mkdir(part.c_str(), 0755) == 0) {
      chmod(part.c_str(), 0755);  // whatever the umask
    } else if (errno != EEXIST) {
      throw PontivaError("Cannot create the directory " + part + ": " + std::strerror(errno));
    }
    // The second condition ends a path with a trailing '/', whose last part is already made.
    if (pos == std::string::npos || pos + 1 >= path.size()) return;
  }
}

WriteProblem FolderWriteProblem(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return {"Cannot create the directory " + folder + ": not an absolute path"};
  std::string part = folder;
  while (part.size() > 1 && part.back() == '/') part.pop_back();
  for (;;) {
    struct stat st {};
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return {"Cannot create the directory " + folder + ": " + part + " is not a directory"};
      // Adding an entry to a directory takes both write and search permission.
      if (access(part.c_str(), W_OK | X_OK) == 0) return {};
      const int error = errno;
      return {"Cannot write in " + part + ": " + std::strerror(error),
              error == EACCES || error == EPERM || error == EROFS};
    }
    // A missing part or a file in the way: the nearest existing parent tells.
    if (errno != ENOENT && errno != ENOTDIR) {
      const int error = errno;
      return {"Cannot create the directory " + folder + ": " + std::strerror(error), error == EACCES};
    }
    // "/x/y" becomes "/x", then "/"; keeping at least one character makes the climb stop at the
    // root.
    part = part.substr(0, std::max<size_t>(part.rfind('/'), 1));
  }
}

void CheckFoldersWritable(const std::vector<std::string>& folders, const MenuFolders& menu) {
  for (const std::string& folder : folders) {
    const WriteProblem problem = FolderWriteProblem(folder);
    if (problem.text.empty()) continue;
    // More rights would not help here, so the advice below is left out.
    if (!problem.rights) throw PontivaError(problem.text);
    throw PontivaError(problem.text +
                       ". Setting the workstation up creates the installation's Gantt-chart and log directories "
                       "and writes the menu entries of all users of this computer into " +
                       menu.data + " and " + menu.config +
                       ": run Pontiva as a user who may write there (usually root).");
  }
}
