#include "AppLock.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ctime>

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

void DestroyState(void* p) { delete static_cast<AppLockState*>(p); }

// Session ids of the views: the holder is session 1 of the lock views.
constexpr const char* kViews =
    "CREATE TEMP VIEW standin_applock_holders AS SELECT 1 AS session_id, 1 AS sid, "
    "'APPLICATION' AS resource_type, 'UL' AS type, 'X' AS request_mode, 6 AS lmode, h AS host_name, h AS machine, "
    "standin_applock_holder(1) AS host_process_id, standin_applock_holder(1) AS process, "
    "standin_applock_holder(2) AS login_time, standin_applock_holder(2) AS logon_time, 1 AS request_session_id, "
    "standin_applock_holder(3) AS resource_description, CAST(standin_applock_holder(3) AS INTEGER) AS id1 "
    "FROM (SELECT standin_applock_holder(0) AS h) WHERE h IS NOT NULL";

}  // namespace

void RegisterAppLock(sqlite3* db, const std::string& databaseFile) {
  auto* state = new AppLockState{databaseFile + "-applock", SessionIdentity()};
  // The state goes with the connection: closing it (or the process ending) frees the lock.
  sqlite3_create_function_v2(db, "standin_getapplock", 1, SQLITE_UTF8, state, GetAppLock, nullptr, nullptr,
                             DestroyState);
  sqlite3_create_function_v2(db, "standin_applock_holder", 1, SQLITE_UTF8, state, AppLockHolder, nullptr, nullptr,
                             nullptr);
  sqlite3_exec(db, kViews, nullptr, nullptr, nullptr);
}

}  // namespace sqlengine
