// The stand-in's own list of data sources: an ini file named by
// KV_OCI7_STANDIN_CONFIG, one section per data source:
//   [scheduler]
//   DataDirectory=/srv/standin/data   (databases and logins of sqlengine)
//   Database=scheduler
//   Trace=/srv/standin/trace.log      (optional)
// Logins and their password hashes live in the data directory, never here.
#pragma once

#include <string>

namespace oci7standin {

struct DataSource {
  std::string dataDirectory, database, tracePath;
};

// False when the variable, the file or the section is missing or incomplete.
bool FindDataSource(const std::string& name, DataSource& out);

}  // namespace oci7standin
