#include "CoalescingVfs.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace sqlengine {
namespace {

// SQLite's file layer for the system hands over at most 128 KiB less a byte
// in one call (a larger write comes out short there).
constexpr size_t kMostGathered = 128 * 1024 - 1;

struct File {
  sqlite3_file base;
  sqlite3_file* real;  // the layer below's file, just after this one
  bool gathers;        // a database or its rollback journal
};

// The one run of writes not yet handed to the system, of any file of this
// library's sessions: the system must see every write in the order SQLite
// made it. Static storage, so that it outlives every connection, also at the
// end of the process or when a stand-in is unloaded.
struct Gathered {
  std::mutex lock;
  File* file = nullptr;
  sqlite3_int64 start = 0;
  size_t size = 0;
  unsigned char bytes[kMostGathered];
};
Gathered gathered;

// A run the system refused stays gathered: nothing SQLite does after it
// may reach the files before it does, so everything that needs it fails
// until it goes through (or its file is closed).
int HandOverLocked(Gathered& g) {
  if (!g.file) return SQLITE_OK;
  File* f = g.file;
  const int rc = f->real->pMethods->xWrite(f->real, g.bytes, int(g.size), g.start);
  if (rc != SQLITE_OK) return rc;
  g.file = nullptr;
  g.size = 0;
  return rc;
}

// Hands the gathered run to the system before anything that could see or
// change what the files hold.
int HandOver() {
  Gathered& g = gathered;
  std::lock_guard<std::mutex> hold(g.lock);
  return HandOverLocked(g);
}

// The same before a read of `f`: a read of another file sees nothing of it.
int HandOverBeforeReading(File* f) {
  Gathered& g = gathered;
  std::lock_guard<std::mutex> hold(g.lock);
  return g.file == f ? HandOverLocked(g) : SQLITE_OK;
}

File* Of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
const sqlite3_io_methods* Real(sqlite3_file* file) { return Of(file)->real->pMethods; }

int Close(sqlite3_file* file) {
  int handed = SQLITE_OK;
  {
    Gathered& g = gathered;
    std::lock_guard<std::mutex> hold(g.lock);
    handed = HandOverLocked(g);
    if (handed != SQLITE_OK && g.file == Of(file)) {  // never to be written now
      g.file = nullptr;
      g.size = 0;
    }
  }
  const int rc = Real(file)->xClose(Of(file)->real);
  return handed != SQLITE_OK ? handed : rc;
}

int Write(sqlite3_file* file, const void* buf, int n, sqlite3_int64 at) {
  File* f = Of(file);
  Gathered& g = gathered;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    if (g.file == f && at == g.start + sqlite3_int64(g.size) && g.size + size_t(n) <= kMostGathered) {
      std::memcpy(g.bytes + g.size, buf, size_t(n));
      g.size += size_t(n);
      return SQLITE_OK;
    }
    if (int rc = HandOverLocked(g); rc != SQLITE_OK) return rc;
    if (f->gathers && size_t(n) < kMostGathered) {
      g.file = f;
      g.start = at;
      std::memcpy(g.bytes, buf, size_t(n));
      g.size = size_t(n);
      return SQLITE_OK;
    }
  }
  return Real(file)->xWrite(f->real, buf, n, at);
}

// The layer below's method, once the gathered run is handed over: before a
// truncate, a sync or a control (a size hint may extend the file), and a
// lock taken or given up, where another connection may look next.
template <auto Method, typename... Args>
int After(sqlite3_file* file, Args... args) {
  if (int rc = HandOver(); rc != SQLITE_OK) return rc;
  return (Real(file)->*Method)(Of(file)->real, args...);
}

// The same for what only reads the file.
template <auto Method, typename... Args>
int AfterOwn(sqlite3_file* file, Args... args) {
  if (int rc = HandOverBeforeReading(Of(file)); rc != SQLITE_OK) return rc;
  return (Real(file)->*Method)(Of(file)->real, args...);
}

int SectorSize(sqlite3_file* file) { return Real(file)->xSectorSize(Of(file)->real); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(file)->xDeviceCharacteristics(Of(file)->real); }
void ShmBarrier(sqlite3_file* file) {
  HandOver();
  Real(file)->xShmBarrier(Of(file)->real);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 at, void* p) { return Real(file)->xUnfetch(Of(file)->real, at, p); }

using M = sqlite3_io_methods;

// The methods of a file of the layer below, of its version.
struct Methods {
  sqlite3_io_methods v1, v2, v3;
  Methods() {
    v3 = {3,
          Close,
          AfterOwn<&M::xRead, void*, int, sqlite3_int64>,
          Write,
          After<&M::xTruncate, sqlite3_int64>,
          After<&M::xSync, int>,
          AfterOwn<&M::xFileSize, sqlite3_int64*>,
          After<&M::xLock, int>,
          After<&M::xUnlock, int>,
          After<&M::xCheckReservedLock, int*>,
          After<&M::xFileControl, int, void*>,
          SectorSize,
          DeviceCharacteristics,
          After<&M::xShmMap, int, int, int, void volatile**>,
          After<&M::xShmLock, int, int, int>,
          ShmBarrier,
          After<&M::xShmUnmap, int>,
          AfterOwn<&M::xFetch, sqlite3_int64, int, void**>,
          Unfetch};
    v2 = v3;
    v2.iVersion = 2;
    v2.xFetch = nullptr;
    v2.xUnfetch = nullptr;
    v1 = v2;
    v1.iVersion = 1;
    v1.xShmMap = nullptr;
    v1.xShmLock = nullptr;
    v1.xShmBarrier = nullptr;
    v1.xShmUnmap = nullptr;
  }
  const sqlite3_io_methods* For(int version) const { return version >= 3 ? &v3 : version == 2 ? &v2 : &v1; }
};
const Methods methods;

sqlite3_vfs* Under(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  File* f = Of(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->gathers = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
  f->base.pMethods = nullptr;
  if (int rc = HandOver(); rc != SQLITE_OK) return rc;
  sqlite3_vfs* under = Under(vfs);
  const int rc = under->xOpen(under, name, f->real, flags, outFlags);
  if (f->real->pMethods) f->base.pMethods = methods.For(f->real->pMethods->iVersion);
  return rc;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  if (int rc = HandOver(); rc != SQLITE_OK) return rc;
  return Under(vfs)->xDelete(Under(vfs), name, syncDir);
}

int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  if (int rc = HandOver(); rc != SQLITE_OK) return rc;
  return Under(vfs)->xAccess(Under(vfs), name, flags, out);
}

int FullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return Under(vfs)->xFullPathname(Under(vfs), name, n, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return Under(vfs)->xDlOpen(Under(vfs), name); }
void DlError(sqlite3_vfs* vfs, int n, char* out) { Under(vfs)->xDlError(Under(vfs), n, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return Under(vfs)->xDlSym(Under(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { Under(vfs)->xDlClose(Under(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int n, char* out) { return Under(vfs)->xRandomness(Under(vfs), n, out); }
int Sleep(sqlite3_vfs* vfs, int microseconds) { return Under(vfs)->xSleep(Under(vfs), microseconds); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return Under(vfs)->xCurrentTime(Under(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int n, char* out) { return Under(vfs)->xGetLastError(Under(vfs), n, out); }
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) { return Under(vfs)->xCurrentTimeInt64(Under(vfs), out); }

// The layers registered by this library. A stand-in loaded into a program
// may be unloaded again while SQLite stays: its layers go with it.
struct Registered {
  std::mutex lock;
  std::deque<std::pair<std::unique_ptr<sqlite3_vfs>, std::string>> layers;  // kept in place: SQLite holds them
  ~Registered() {
    for (auto& [vfs, name] : layers) sqlite3_vfs_unregister(vfs.get());
  }
};

}  // namespace

const char* CoalescingVfs(const char* name, sqlite3_vfs* under) {
  static Registered registered;
  std::lock_guard<std::mutex> hold(registered.lock);
  // Each stand-in library has its own copy of this layer, and one may be
  // unloaded while another's sessions are open: each registers its own name.
  char unique[64];
  if (!name) {
    std::snprintf(unique, sizeof unique, "kvstandin-%p", static_cast<void*>(&registered));
    name = unique;
  }
  for (const auto& [vfs, own] : registered.layers)
    if (own == name) return own.c_str();
  if (!under) under = sqlite3_vfs_find(nullptr);
  auto& [vfs, own] = registered.layers.emplace_back(std::make_unique<sqlite3_vfs>(), name);
  *vfs = {2,
          int(sizeof(File)) + under->szOsFile,
          under->mxPathname,
          nullptr,
          own.c_str(),
          under,
          Open,
          Delete,
          Access,
          FullPathname,
          DlOpen,
          DlError,
          DlSym,
          DlClose,
          Randomness,
          Sleep,
          CurrentTime,
          GetLastError,
          under->iVersion >= 2 && under->xCurrentTimeInt64 ? CurrentTimeInt64 : nullptr,
          nullptr,
          nullptr,
          nullptr};
  sqlite3_vfs_register(vfs.get(), 0);
  return own.c_str();
}

}  // namespace sqlengine
