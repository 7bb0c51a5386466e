#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ConfigureWorkstation.h"
#include "PontivaError.h"

void CreateDirectories(const std::string& path) {
  if (path.empty()) throw PontivaError("Cannot create a directory without a name");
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
    if (pos == std::string::npos || pos + 1 >= path.size()) return;
  }
}
