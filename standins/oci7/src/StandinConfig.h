// The stand-in's own list of data sources: an ini file named by
// KV_OCI7_STANDIN_CONFIG, one section per data source:
//   [scheduler]
//   DataDirectory=/srv/standin/data   (databases and logins of sqlengine)
//   Database=scheduler
//   Trace=/srv/standin/trace.log      (optional)
//   RealServer=yes                    (optional: the client reads text in
//                                      NLS_LANG's character set, US7ASCII when
//                                      unset, and refuses a STRING value
//                                      without its NUL, ORA-01480)
//   Tablespaces=USERS XRV_INDEX       (optional: those that exist, this by default)
//   DbmsLock=not granted              (optional: the login has no EXECUTE
//                                      on DBMS_LOCK)
// Logins and their password hashes live in the data directory, never here.
#pragma once

#include <string>
#include <vector>

namespace oci7standin {

struct DataSource {
  std::string dataDirectory, database, tracePath;
  bool realServer = false;
  bool dbmsLockGranted = true;
  std::vector<std::string> tablespaces{"USERS", "XRV_INDEX"};
};

// False when the variable, the file or the section is missing or incomplete.
bool FindDataSource(const std::string& name, DataSource& out);

}  // namespace oci7standin
