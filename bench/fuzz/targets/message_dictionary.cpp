// Fuzz target: the message dictionary reader (".mld") and message lookup.
#include "FuzzFiles.h"
#include "KVCOREException.h"
#include "KVCOREMessageDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kvfuzz::ScratchFolder folder;
  const std::string path = folder.WriteOne("fuzz.mld", data, size);
  // One try block covers every call, so a KvException from the constructor or a lookup skips the
  // rest and ends the input normally; any other exception type escapes to the caller.
  try {
    KvMessageDictionary dictionary(path, "ENU");
    for (int id : {0, 1, 226014, 900015, 810029}) (void)dictionary.Format(id, "a", 1);
    dictionary.SetLanguage("DEU");
    (void)dictionary.GetText(900043);
  } catch (const KvException&) {
  }
  return 0;
}
