#pragma once
// The client library and its 19 calls, process-wide: loaded by the first
// user, unloaded when the last connection or cursor lets it go.
#include <memory>

#include "KvOci7.h"

struct OracleCalls {
  KvOci_olog olog = nullptr;
  KvOci_lda ologof = nullptr, ocon = nullptr, ocom = nullptr, ocof = nullptr, orol = nullptr;
  KvOci_oerhms oerhms = nullptr;
  KvOci_oopen oopen = nullptr;
  KvOci_cda oclose = nullptr;
  KvOci_oparse oparse = nullptr;
  KvOci_cda oexec = nullptr;
  KvOci_obndrn obndrn = nullptr;
  KvOci_obindps obindps = nullptr;
  KvOci_cda ocan = nullptr;
  KvOci_ogetpi ogetpi = nullptr;
  KvOci_osetpi osetpi = nullptr;
  KvOci_ofen ofen = nullptr;
  KvOci_odefin odefin = nullptr;
  KvOci_oexn oexn = nullptr;
};

// The loaded calls; SQLBackEndError (code 0, message 226012, or 226013 and
// the missing call's name) when the library or a call is missing.
std::shared_ptr<const OracleCalls> OracleAcquireClient();
