/*
 * Holds the one open message dictionary of the process and formats or throws its texts by id.
 * KvSetMessageFile must succeed before a lookup can; closing or replacing the dictionary ends
 * references handed out earlier. There is no lock here.
 */
#include "KVFRONTMessages.h"

#include <cstdlib>
#include <memory>

#include "KVCOREException.h"
#include "KVFRONTInstall.h"

namespace {

std::unique_ptr<KvMessageDictionary>& DefaultSource() {
  // Never destroyed by static teardown: the exit handler closes it.
  static auto* source = new std::unique_ptr<KvMessageDictionary>();
  return *source;
}

}  // namespace

KvMessageDictionary& KvDefaultMessageSource() {
  if (!DefaultSource()) throw KvException("Default message source not initialized.", true);
  return *DefaultSource();
}

void KvSetMessageFile(const std::string& fileName, const std::string& language) {
  // The old dictionary goes first, so a call that fails below leaves none open.
  DefaultSource().reset();
  std::string path = KvInstallDirectory() + "/Languages/" + fileName;
  if (!KvFileExists(path)) throw KvException("Message file not found ('" + path + "').", true);
  DefaultSource() = std::make_unique<KvMessageDictionary>(path, language);
  // A static initializer runs once, so the exit handler is registered at the first success and not
  // again for later files.
  static const bool registered = std::atexit(KvDestroyDefaultMessageSource) == 0;
  (void)registered;
}

void KvDestroyDefaultMessageSource() {
  try {
    DefaultSource().reset();
  } catch (...) {
  }
}

std::string KvSourceMessageV(int id, KvFormatArgs args) { return KvDefaultMessageSource().FormatV(id, args); }

void KvThrowMessageV(int id, KvFormatArgs args) { throw KvException(KvSourceMessageV(id, args), true); }
