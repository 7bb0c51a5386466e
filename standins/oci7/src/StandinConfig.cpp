#include "StandinConfig.h"

#include <strings.h>

#include <cstdlib>
#include <cctype>
#include <fstream>
#include <sstream>

namespace oci7standin {
namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

bool FindDataSource(const std::string& name, DataSource& out) {
  const char* path = std::getenv("KV_OCI7_STANDIN_CONFIG");
  if (!path || !*path || name.empty()) return false;
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  bool inSection = false, found = false;
  DataSource ds;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return false;  // a damaged file resolves nothing
      inSection = strcasecmp(Trim(line.substr(1, line.size() - 2)).c_str(), name.c_str()) == 0;
      found = found || inSection;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (strcasecmp(key.c_str(), "DataDirectory") == 0)
      ds.dataDirectory = value;
    else if (strcasecmp(key.c_str(), "Database") == 0)
      ds.database = value;
    else if (strcasecmp(key.c_str(), "Trace") == 0)
      ds.tracePath = value;
    else if (strcasecmp(key.c_str(), "RealServer") == 0)
      ds.realServer = strcasecmp(value.c_str(), "yes") == 0;
    else if (strcasecmp(key.c_str(), "Tablespaces") == 0) {
      ds.tablespaces.clear();
      std::istringstream names(value);
      for (std::string n; names >> n;) {
        for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ds.tablespaces.push_back(n);
      }
    } else if (strcasecmp(key.c_str(), "DbmsLock") == 0)
      ds.dbmsLockGranted = strcasecmp(value.c_str(), "not granted") != 0;
  }
  if (!found || ds.dataDirectory.empty() || ds.database.empty()) return false;
  out = ds;
  return true;
}

}  // namespace oci7standin
