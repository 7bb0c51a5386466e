/*
 * Gives the process one shared message dictionary and string-returning access to it. The
 * dictionary opens itself at the first request, with the default file in English, unless
 * KvOpenMessageDictionary was called before. System error texts come from the C library and do not
 * need the dictionary.
 */
#include "KVCOREMessages.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "KVCOREConfiguration.h"
#include "KVCOREFormat.h"
#include "KVCOREThrow.h"

namespace {

std::unique_ptr<KvMessageDictionary>& Dictionary() {
  // Released at process exit with the other statics.
  static std::unique_ptr<KvMessageDictionary> dictionary;
  return dictionary;
}

bool CanRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace

std::string KvDefaultMessageFilePath() {
  const std::string beside = GetModuleDirectory() + "../Languages/Vudurorir.mld";
  // The file next to the module wins. The second path is returned unchecked, so a missing file
  // shows up only when it is opened.
  if (CanRead(beside)) return beside;
  return CurrentDirectory() + "/../Languages/Vudurorir.mld";
}

void KvOpenMessageDictionary(const std::string& path, const std::string& language) {
  // The old dictionary goes first, so views taken from it end here. If opening fails, none is left
  // and the next request tries the default file.
  Dictionary().reset();
  if (!CanRead(path)) KvThrow("Message file not found ('" + path + "').", true);
  Dictionary() = std::make_unique<KvMessageDictionary>(path, language);
}

KvMessageDictionary& KvGetMessageDictionary() {
  if (!Dictionary()) KvOpenMessageDictionary(KvDefaultMessageFilePath(), "ENU");
  return *Dictionary();
}

void KvGetMessageV(std::string& out, int id, KvFormatArgs args) { out = KvGetMessageDictionary().FormatV(id, args); }

// Copies the text, so the caller's string outlives a change of dictionary.
void KvGetMessageText(std::string& out, int id) { out = KvGetMessageDictionary().GetText(id); }

void KvGetMessagePairV(std::string& out, int id, int subId, KvFormatArgs args) {
  out = KvGetMessageDictionary().FormatPair(id, subId, args);
}

void KvSetLanguage(const std::string& code) {
  if (code.size() != 3) KvThrow("Invalid language.", true);
  KvGetMessageDictionary().SetLanguage(code);
}

void KvGetLanguage(std::string& out) { out = KvGetMessageDictionary().GetLanguage(); }

void KvSystemErrorText(std::string& out, int code) {
  // Null for an unknown number: 9999 gives the fallback text with 0x270f.
  const char* text = strerrordesc_np(code);
  if (text == nullptr) {
    out = KvFormat("Message not found for error 0x%x", static_cast<unsigned>(code));
    return;
  }
  out = text;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
}

std::string KvSystemErrorText(int code) {
  std::string text;
  KvSystemErrorText(text, code);
  return text;
}
