#pragma once

// The process-wide message dictionary and the message API over it. The
// dictionary is opened on first use from the installation's Languages folder,
// in English, unless the program opens another file or language first.

#include <string>

#include "KVCOREFormat.h"
#include "KVCOREMessageDictionary.h"

// <program folder>/../Languages/Vudurorir.mld when it can be read, else the
// same below the current folder.
std::string KvDefaultMessageFilePath();

// Replaces the process-wide dictionary; "Message file not found ('<path>')."
// when the file cannot be read (no dictionary remains then).
void KvOpenMessageDictionary(const std::string& path, const std::string& language);

KvMessageDictionary& KvGetMessageDictionary();

void KvGetMessageV(std::string& out, int id, KvFormatArgs args);
template <class... A>
void KvGetMessage(std::string& out, int id, const A&... args) {
  const std::array<KvFormatArg, sizeof...(A)> list{KvFormatArg(args)...};
  KvGetMessageV(out, id, KvFormatArgs(list.data(), list.size()));
}
void KvGetMessageText(std::string& out, int id);
void KvGetMessagePairV(std::string& out, int id, int subId, KvFormatArgs args);
template <class... A>
void KvGetMessagePair(std::string& out, int id, int subId, const A&... args) {
  const std::array<KvFormatArg, sizeof...(A)> list{KvFormatArg(args)...};
  KvGetMessagePairV(out, id, subId, KvFormatArgs(list.data(), list.size()));
}

// "Invalid language." unless the code has three characters.
void KvSetLanguage(const std::string& code);
void KvGetLanguage(std::string& out);

// The system's text of an error code (an errno value), or "Message not found
// for error 0x<hex>" when it has none.
void KvSystemErrorText(std::string& out, int code);
std::string KvSystemErrorText(int code);
