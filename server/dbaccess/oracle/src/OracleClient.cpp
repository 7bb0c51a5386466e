#include "OracleClient.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "KvSeam.h"
#include "SQLBackEnd.h"
#include "SQLOracleBackEnd.h"

namespace {

struct LoadedClient : OracleCalls {
  void* handle = nullptr;
  ~LoadedClient() {
    if (handle) dlclose(handle);
  }
};

std::mutex gClientMutex;
std::weak_ptr<LoadedClient> gClient;

template <typename F>
void Look(LoadedClient& c, F& slot, const char* name) {
  void* p = dlsym(c.handle, name);
  if (!p) throw SQLBackEndError(0, kvseam::Message(226013) + ": " + name);
  slot = reinterpret_cast<F>(p);
}

}  // namespace

std::shared_ptr<const OracleCalls> OracleAcquireClient() {
  std::lock_guard<std::mutex> lock(gClientMutex);
  if (auto loaded = gClient.lock()) return loaded;
  const char* configured = std::getenv(kSQLOracleClientLibraryVariable);
  const std::string name = configured && *configured ? configured : kSQLOracleDefaultClientLibrary;
  auto c = std::make_shared<LoadedClient>();
  c->handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!c->handle) {
    const char* why = dlerror();
    throw SQLBackEndError(0, kvseam::Message(226012) + " (" + (why ? why : name) + ")");
  }
  // In this order, so that the first missing one is named.
  Look(*c, c->olog, "olog");
  Look(*c, c->ologof, "ologof");
  Look(*c, c->ocon, "ocon");
  Look(*c, c->ocom, "ocom");
  Look(*c, c->ocof, "ocof");
  Look(*c, c->orol, "orol");
  Look(*c, c->oerhms, "oerhms");
  Look(*c, c->oopen, "oopen");
  Look(*c, c->oclose, "oclose");
  Look(*c, c->oparse, "oparse");
  Look(*c, c->oexec, "oexec");
  Look(*c, c->obndrn, "obndrn");
  Look(*c, c->obindps, "obindps");
  Look(*c, c->ocan, "ocan");
  Look(*c, c->ogetpi, "ogetpi");
  Look(*c, c->osetpi, "osetpi");
  Look(*c, c->ofen, "ofen");
  Look(*c, c->odefin, "odefin");
  Look(*c, c->oexn, "oexn");
  gClient = c;
  return c;
}
