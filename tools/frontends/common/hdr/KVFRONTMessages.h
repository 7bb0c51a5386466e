#pragma once
// The front-ends' default message source: one dictionary, opened explicitly
// from the installation's Languages folder, for lookups and throws by id.
#include <array>
#include <string>

#include "KVCOREMessageDictionary.h"

// The open dictionary; throws KvException "Default message source not
// initialized." when none is open.
KvMessageDictionary& KvDefaultMessageSource();

// Opens <install dir>/Languages/<fileName> in `language` as the default source
// (closing the one before). A missing file throws "Message file not found
// ('<path>')."; the installation directory's failures pass through.
void KvSetMessageFile(const std::string& fileName, const std::string& language);

// Closes the default source when one is open; never throws (exit handler).
void KvDestroyDefaultMessageSource();

std::string KvSourceMessageV(int id, KvFormatArgs args);
[[noreturn]] void KvThrowMessageV(int id, KvFormatArgs args);

template <class... A>
std::string KvSourceMessage(int id, const A&... args) {
  const std::array<KvFormatArg, sizeof...(A)> list{KvFormatArg(args)...};
  return KvSourceMessageV(id, KvFormatArgs(list.data(), list.size()));
}

template <class... A>
[[noreturn]] void KvThrowMessage(int id, const A&... args) {
  const std::array<KvFormatArg, sizeof...(A)> list{KvFormatArg(args)...};
  KvThrowMessageV(id, KvFormatArgs(list.data(), list.size()));
}
