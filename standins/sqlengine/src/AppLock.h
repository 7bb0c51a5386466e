// The server's application lock, held by a session: an advisory lock on a
// file beside the database file, so that it lives as long as the session's
// connection and a dead process frees it.
#pragma once

#include <string>

struct sqlite3;

namespace sqlengine {

// Gives the connection standin_getapplock() (0: granted to this session, 1:
// another session holds it) and the TEMP views that name the holder, as the
// server's lock and session views do: standin_applock_holders, one row
// (host, process, session start) while another session holds the lock.
void RegisterAppLock(sqlite3* db, const std::string& databaseFile);

}  // namespace sqlengine
