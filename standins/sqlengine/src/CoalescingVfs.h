// A file layer under the sessions' SQLite connections that hands the system
// a run of adjacent writes to one file as one write.
//
// SQLite writes its rollback journal three writes a page (number, contents,
// checksum) and the database a page at a time, each a system call. Writes to
// a database or its journal that follow on from the last one are gathered in
// memory; anything else done to any file (another write, a read, a size, a
// lock, a truncate, a sync, a close, a look at or removal of a name) first
// hands the gathered bytes to the system. The system therefore sees SQLite's
// own writes, in SQLite's own order, only fewer of them: a process that ends
// at any moment leaves what SQLite would have left had it ended a little
// earlier, which the journal's rules already cover (a journal record always
// reaches the system before the database page it protects).
#pragma once

struct sqlite3_vfs;

namespace sqlengine {

// Registers the layer over `under` (SQLite's default file layer when null)
// as `name` (when null, a name of this library's own), once a name, and
// returns the name; SQLite's default stays as it is. The bytes gathered at
// once are bounded (128 KiB).
const char* CoalescingVfs(const char* name = nullptr, sqlite3_vfs* under = nullptr);

}  // namespace sqlengine
