// Set-up of a stand-in server's data directory: databases and logins.
#pragma once

#include <string>

namespace sqlengine {

// Creates database `name` in `dataDirectory`: its main file and, beside it,
// the sequence file holding M_SEQUENCE, plus the one-row table m_dummy.
// Raises EngineError when it exists or the name is not a plain name.
void CreateDatabase(const std::string& dataDirectory, const std::string& name);

// Adds or replaces a login. Only a salted hash of the password is stored.
void AddLogin(const std::string& dataDirectory, const std::string& user, const std::string& password);

// The file of database `name`, after checking that the name stays inside the folder.
std::string DatabaseFile(const std::string& dataDirectory, const std::string& name);
std::string SequenceFile(const std::string& dataDirectory, const std::string& name);

}  // namespace sqlengine
