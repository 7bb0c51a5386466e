#include "AppLock.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

namespace sqlengine {
namespace {

struct AppLockState {
  std::string path;
  std::string identity;  // host, process and session start, tab-separated
  int fd = -1;           // open while the lock is held
  ~AppLockState() {
    if (fd >= 0) ::close(fd);
  }
};

std::string SessionIdentity() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(host) + '\t' + std::to_string(::getpid()) + '\t' + when;
}

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;  // start 0, length 0: the whole file
}

// standin_getapplock(resource): the stand-in keeps one lock a database,
// whatever the resource; the holder's row names the resource it asked for.
void GetAppLock(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* state = static_cast<AppLockState*>(sqlite3_user_data(ctx));
  if (state->fd >= 0) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const int fd = ::open(state->path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    sqlite3_result_error(ctx, "cannot open the application lock file", -1);
    return;
  }
  // An open-file-description lock: two sessions of one process exclude each other too.
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    ::close(fd);
    sqlite3_result_int(ctx, 1);
    return;
  }
  const unsigned char* resource = sqlite3_value_text(argv[0]);
  const std::string text = state->identity + '\t' + (resource ? reinterpret_cast<const char*>(resource) : "") + '\n';
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    // Held all the same; the holder's name is then unknown.
  }
  state->fd = fd;
  sqlite3_result_int(ctx, 0);
}

// standin_applock_holder(k): field k (0 host, 1 process, 2 start) of the
// session holding the lock, NULL when no other session holds it.
void AppLockHolder(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* state = static_cast<AppLockState*>(sqlite3_user_data(ctx));
  if (state->fd >= 0) {
    sqlite3_result_null(ctx);
    return;
  }
  const int fd = ::open(state->path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    sqlite3_result_null(ctx);
    return;
  }
  struct flock probe = WholeFile(F_WRLCK);
  char buffer[512] = {};
  ssize_t n = 0;
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  ::close(fd);
  if (n <= 0) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string text(buffer, static_cast<size_t>(n));
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  const int field = sqlite3_value_int(argv[0]);
  size_t from = 0;
  for (int k = 0; k < field && from != std::string::npos; ++k) {
    from = text.find('\t', from);
    if (from != std::string::npos) ++from;
  }
  if (from == std::string::npos) {
    sqlite3_result_null(ctx);
    return;
  }
  const size_t to = text.find('\t', from);
  sqlite3_result_text(ctx, text.substr(from, to == std::string::npos ? std::string::npos : to - from).c_str(), -1,
                      SQLITE_TRANSIENT);
}

// A database's id, as the server's DB_ID() gives it: fixed by its file's
// name (the lock file's without its suffix), above the system databases' 1-4.
int64_t DatabaseIdOf(const std::string& databaseFile) {
  std::string name = std::filesystem::path(databaseFile).filename().string();
  uint32_t h = 2166136261u;
  for (const unsigned char c : name) h = (h ^ c) * 16777619u;
  return 5 + static_cast<int64_t>(h % 30000u);
}

// The lock files of every database of the folder, in name order.
std::vector<std::string> InstanceLockFiles(const std::string& ownLockFile) {
  std::vector<std::string> files;
  std::error_code ec;
  const auto folder = std::filesystem::path(ownLockFile).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().string();
    if (name.size() > 8 && name.compare(name.size() - 8, 8, "-applock") == 0) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// standin_instance_applock(i, k): field k (0 host, 1 process, 2 start, 3
// resource, 4 database id) of the holder of the lock of the i-th database
// of the instance (the data directory), this session's own included; NULL
// while none holds it or past the last database.
void InstanceAppLock(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* state = static_cast<AppLockState*>(sqlite3_user_data(ctx));
  const std::vector<std::string> files = InstanceLockFiles(state->path);
  const int64_t i = sqlite3_value_int64(argv[0]);
  if (i < 0 || i >= static_cast<int64_t>(files.size())) return sqlite3_result_null(ctx);
  const std::string& file = files[static_cast<size_t>(i)];
  const int field = sqlite3_value_int(argv[1]);
  char buffer[512] = {};
  ssize_t n = 0;
  if (file == state->path && state->fd >= 0) {
    n = ::pread(state->fd, buffer, sizeof buffer - 1, 0);
  } else {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return sqlite3_result_null(ctx);
    struct flock probe = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
  }
  if (n <= 0) return sqlite3_result_null(ctx);
  if (field == 4) return sqlite3_result_int64(ctx, DatabaseIdOf(file.substr(0, file.size() - 8)));
  std::string text(buffer, static_cast<size_t>(n));
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  size_t from = 0;
  for (int k = 0; k < field && from != std::string::npos; ++k) {
    from = text.find('\t', from);
    if (from != std::string::npos) ++from;
  }
  if (from == std::string::npos) return sqlite3_result_null(ctx);
  const size_t to = text.find('\t', from);
  sqlite3_result_text(ctx, text.substr(from, to == std::string::npos ? std::string::npos : to - from).c_str(), -1,
                      SQLITE_TRANSIENT);
}

void InstanceDatabases(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* state = static_cast<AppLockState*>(sqlite3_user_data(ctx));
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(InstanceLockFiles(state->path).size()));
}

void DatabaseId(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* state = static_cast<AppLockState*>(sqlite3_user_data(ctx));
  sqlite3_result_int64(ctx, DatabaseIdOf(state->path.substr(0, state->path.size() - 8)));
}

void DestroyState(void* p) { delete static_cast<AppLockState*>(p); }

// Session ids of the views: the holder is session 1 of the lock views.
constexpr const char* kViews =
    "CREATE TEMP VIEW standin_applock_holders AS SELECT 1 AS session_id, 1 AS sid, "
    "'APPLICATION' AS resource_type, 'UL' AS type, 'X' AS request_mode, 6 AS lmode, h AS host_name, h AS machine, "
    "standin_applock_holder(1) AS host_process_id, standin_applock_holder(1) AS process, "
    "standin_applock_holder(2) AS login_time, standin_applock_holder(2) AS logon_time, 1 AS request_session_id, "
    "standin_applock_holder(3) AS resource_description, CAST(standin_applock_holder(3) AS INTEGER) AS id1 "
    "FROM (SELECT standin_applock_holder(0) AS h) WHERE h IS NOT NULL;"
    // SQL Server's lock and session views are the instance's: every
    // database's application locks, each with its database's id.
    "CREATE TEMP VIEW standin_instance_applocks AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
    "WHERE i + 1 < standin_instance_databases()) "
    "SELECT 50 + i AS session_id, 50 + i AS request_session_id, 'APPLICATION' AS resource_type, 'X' AS request_mode, "
    "standin_instance_applock(i, 0) AS host_name, standin_instance_applock(i, 1) AS host_process_id, "
    "standin_instance_applock(i, 2) AS login_time, standin_instance_applock(i, 3) AS resource_description, "
    "standin_instance_applock(i, 4) AS resource_database_id FROM n WHERE standin_instance_applock(i, 0) IS NOT NULL";

}  // namespace

void RegisterAppLock(sqlite3* db, const std::string& databaseFile) {
  auto* state = new AppLockState{databaseFile + "-applock", SessionIdentity()};
  // The state goes with the connection: closing it (or the process ending) frees the lock.
  sqlite3_create_function_v2(db, "standin_getapplock", 1, SQLITE_UTF8, state, GetAppLock, nullptr, nullptr,
                             DestroyState);
  sqlite3_create_function_v2(db, "standin_applock_holder", 1, SQLITE_UTF8, state, AppLockHolder, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "standin_instance_applock", 2, SQLITE_UTF8, state, InstanceAppLock, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "standin_instance_databases", 0, SQLITE_UTF8, state, InstanceDatabases, nullptr,
                             nullptr, nullptr);
  sqlite3_create_function_v2(db, "DB_ID", 0, SQLITE_UTF8, state, DatabaseId, nullptr, nullptr, nullptr);
  sqlite3_exec(db, kViews, nullptr, nullptr, nullptr);
}

}  // namespace sqlengine
