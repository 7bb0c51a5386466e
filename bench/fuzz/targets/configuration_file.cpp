// Fuzz target: the configuration file reader ("Vudurorir.cfg") and typed
// lookups.
#include "FuzzFiles.h"
#include "KVCOREConfiguration.h"
#include "KVCOREException.h"

// KvException is the reader's accepted way to refuse an input; anything else thrown escapes and
// counts as a finding. The keys mix ordinary paths with malformed ones such as "a[".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kvfuzz::ScratchFolder folder;
  const std::string path = folder.WriteOne("Vudurorir.cfg", data, size);
  try {
    KvXmlConfigFile file({path});
    for (const char* key : {"@version", "logdir", "admindatabase/@server", "admindatabase/@password", "gnt/@dir",
                            "sch/rscchoicelog/machines", "a[", "../x"})
      (void)file.Get(key, "");
  } catch (const KvException&) {
  }
  return 0;
}
