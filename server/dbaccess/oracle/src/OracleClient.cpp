#include "OracleClient.h"

#include <dlfcn.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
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

std::string SQLOracleNlsLangRefusal(const char* nlsLang) {
  if (!nlsLang || !*nlsLang) return {};
  const char* dot = std::strrchr(nlsLang, '.');
  if (dot && strcasecmp(dot + 1, kSQLOracleClientCharset) == 0) return {};
  return std::string("NLS_LANG is \"") + nlsLang + "\": its character set must be " + kSQLOracleClientCharset +
         ", the code page of the converted texts (for example NLS_LANG=AMERICAN_AMERICA." + kSQLOracleClientCharset +
         "), or NLS_LANG must be unset";
}

std::shared_ptr<const OracleCalls> OracleAcquireClient() {
  std::lock_guard<std::mutex> lock(gClientMutex);
  if (auto loaded = gClient.lock()) return loaded;
  // The library takes its client character set from NLS_LANG as it loads;
  // without one it would assume 7-bit ASCII and turn accented letters into '?'.
  const char* nlsLang = std::getenv("NLS_LANG");
  if (const std::string refusal = SQLOracleNlsLangRefusal(nlsLang); !refusal.empty()) throw SQLBackEndError(0, refusal);
  if (!nlsLang || !*nlsLang) setenv("NLS_LANG", (std::string(".") + kSQLOracleClientCharset).c_str(), 1);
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
