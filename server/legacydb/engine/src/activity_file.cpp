// The activity file "torvel.taf": the count of the users registered with
// the database and their lock-manager communication type and name.
// Layout (486 bytes at offset 0, little-endian): i16 type, i16 users,
// char[48] lock-manager name, i16 log count, 9 x char[48] log names.
#include "engine_state.h"
#include "os_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace trv {
namespace {

int16_t taf_type() { return le16(&engine().taf[0]); }
int16_t taf_users() { return le16(&engine().taf[2]); }
int16_t taf_logs() { return le16(&engine().taf[52]); }
std::string taf_lockmgr() {
  const char* p = reinterpret_cast<const char*>(&engine().taf[4]);
  return std::string(p, strnlen(p, NAME_FIELD));
}
// The first log the activity file lists, as a text that can be shown.
std::string listed_log() {
  const char* p = reinterpret_cast<const char*>(&engine().taf[54]);
  std::string name(p, strnlen(p, NAME_FIELD));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return name;
}
void put_name(uint8_t* at, const std::string& name) {
  std::memset(at, 0, NAME_FIELD);
  std::memcpy(at, name.data(), std::min<size_t>(name.size(), NAME_FIELD - 1));
}

void close_taf() {
  Engine& e = engine();
  if (e.taf_fd >= 0) os::close_fd(e.taf_fd);
  e.taf_fd = -1;
}

// Opens the activity file, creating it holding no user when it is missing.
int open_taf() {
  Engine& e = engine();
  if (e.taf_fd >= 0) return 0;
  const char* path = e.env.dbtaf.c_str();
  int fd = os::open_read_write(path, false);
  if (fd < 0 && errno == ENOENT) {
    fd = os::open_read_write(path, true);
    if (fd < 0 && errno == EEXIST)
      fd = os::open_read_write(path, false);
    else if (fd >= 0) {
      std::array<uint8_t, TAF_SIZE> rec{};
      put16(&rec[0], e.lmc_type);
      put_name(&rec[4], e.env.lockmgr);
      if (os::write_at(fd, rec.data(), rec.size(), 0) != TAF_SIZE) {
        os::close_fd(fd);
        return trv_error(TRV_ERR_TAF);
      }
      if (e.lmc_type == 4) {
        os::close_fd(fd);
        fd = os::open_read_write(path, false);
      }
    }
  }
  if (fd < 0) return trv_error(TRV_ERR_TAF);
  e.taf_fd = fd;
  return 0;
}

int lock_taf() {
  Engine& e = engine();
  if (!e.lock_flag) return 0;  // one-user mode: the database is ours alone
  for (int attempt = 1;; ++attempt) {
    if (trv_lock_bytes(e.taf_fd, 1, 1) == 0) return 0;
    if (errno == EINVAL || attempt == 50) return trv_error(TRV_ERR_TAF_ACCESS);
    trv_sleep(1);
  }
}

void unlock_taf() {
  Engine& e = engine();
  if (!e.lock_flag) return;
  lseek(e.taf_fd, 0, SEEK_SET);
  trv_lock_bytes(e.taf_fd, 0, 1);
  if (e.lmc_type == 4) close_taf();
}

int access_taf() {
  int st = open_taf();
  if (st != 0) return st;
  st = lock_taf();
  if (st != 0) return st;
  if (os::read_at(engine().taf_fd, engine().taf.data(), TAF_SIZE, 0) != TAF_SIZE) {
    unlock_taf();
    return trv_error(TRV_ERR_TAF);
  }
  return 0;
}

int release_taf() {
  Engine& e = engine();
  if (!(e.options & OPT_READONLY) && os::write_at(e.taf_fd, e.taf.data(), TAF_SIZE, 0) != TAF_SIZE) {
    unlock_taf();
    return trv_error(TRV_ERR_TAF_ACCESS);
  }
  unlock_taf();
  return 0;
}

bool same_manager() { return taf_type() == engine().lmc_type && taf_lockmgr() == engine().env.lockmgr; }

}  // namespace

int taf_open() {
  Engine& e = engine();
  int st = open_taf();
  if (st != 0) return st;
  close_taf();
  st = access_taf();
  if (st != 0) return st;
  if (taf_logs() != 0) {
    // A commit of the old product lists its log before it copies the
    // log's pages into the files: the files may hold half a transaction.
    // Replaying it would write them; the old product must do it.
    const std::string text =
        "the old product must recover the database first: its activity file lists the transaction log " + listed_log();
    unlock_taf();
    close_taf();
    return report_error(TRV_ERR_RECOVERY_FAILED, text.c_str());
  }
  if (taf_users() == 0) {
    put16(&e.taf[0], e.lmc_type);
    put_name(&e.taf[4], e.env.lockmgr);
    put16(&e.taf[2], 1);
    return release_taf();
  }
  if (!same_manager()) {
    unlock_taf();
    close_taf();
    return set_status(-944);
  }
  int users = taf_users();
  if (users < 32767) ++users;  // a 16-bit count must not wrap
  put16(&e.taf[2], users);
  return release_taf();
}

int taf_close() {
  Engine& e = engine();
  int st = access_taf();
  if (st != 0) {
    close_taf();
    return st;
  }
  if (!same_manager()) {
    unlock_taf();
    close_taf();
    return set_status(-944);
  }
  if (taf_users() > 0) put16(&e.taf[2], taf_users() - 1);
  st = release_taf();
  close_taf();
  return st;
}

// Open-time recovery for communication types other than 4: a listed log
// would have to be replayed, which this engine does not do.
int taf_recover() {
  int st = access_taf();
  if (st != 0) return st;
  if (taf_logs() > 0) {
    st = trv_recover(reinterpret_cast<const char*>(&engine().taf[54]));
    release_taf();
    trv_error(TRV_ERR_RECOVERY_FAILED);
    return set_status(st);
  }
  return release_taf();
}

void taf_forget() { close_taf(); }

}  // namespace trv

int trv_lock_comm(int type) {
  trv::ensure_defaults();
  trv::Engine& e = trv::engine();
  trv::set_status(0);
  if (!e.dbs.empty()) return trv_error(TRV_ERR_NOT_OPEN);
  if (type == 0) return 0;
  if (type != 4) return trv_error(TRV_ERR_LOCK_COMM_TYPE);
  if (std::getenv("SYNCFILES")) e.options |= trv::OPT_SYNC;
  e.lmc_error = 0;
  e.lmc_type = 4;
  return 0;
}

int trv_recover(const char*) {
  trv::ensure_defaults();
  trv::set_status(0);
  // Log replay belongs to transactions, which this engine does not write.
  return trv_error(TRV_ERR_NOT_IMPLEMENTED);
}

int trv_lock_bytes(int fd, int mode, int32_t count) {
  struct flock fl {};
  switch (mode) {
    case 1:
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      break;
    case 2:
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_CUR;
      break;
    case 0:
      fl.l_type = F_UNLCK;
      fl.l_whence = SEEK_CUR;
      break;
    default:
      return -1;
  }
  fl.l_start = 0;
  fl.l_len = count;
  // Locks of the open file description, like the per-handle locks the
  // format was made with; never wait.
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : -1;
}

void trv_sleep(int milliseconds) {
  if (milliseconds <= 0) milliseconds = 1;
  struct timespec ts {
    milliseconds / 1000, (milliseconds % 1000) * 1000000L
  };
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
