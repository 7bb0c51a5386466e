// Fuzz target: the registry export reader that stands in for the registry.
#include <cstdlib>

#include "FuzzFiles.h"
#include "KVCOREException.h"
#include "KVCORERegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kvfuzz::ScratchFolder folder;
  const std::string path = folder.WriteOne("fuzz.reg", data, size);
  ::setenv(kKvRegistryFileVariable, path.c_str(), 1);
  for (const char* value : {"PATH", "QARVEN6ADMACCOUNTPASSWORD", "QARVEN6ADMDATABASENAME"}) {
    try {
      (void)KvReadRegistryString(KvRegistryRoot::LocalMachine, "SOFTWARE\\Kalvex", value);
    } catch (const KvException&) {
    }
  }
  return 0;
}
