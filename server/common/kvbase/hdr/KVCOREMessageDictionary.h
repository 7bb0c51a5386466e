#pragma once

// A binary message dictionary (".mld", Multilizer version 3): every fixed text
// of a program, in every language of the installation, looked up by message id.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "KVCOREFormat.h"

class KvMessageDictionary {
 public:
  // Reads the file at `path` and builds the message map for `language`
  // (a three-letter code such as "ENU"; upper-cased). A damaged file, or a
  // language the file or the code table lacks, throws KvException.
  KvMessageDictionary(const std::string& path, const std::string& language);
  ~KvMessageDictionary();
  KvMessageDictionary(const KvMessageDictionary&) = delete;
  KvMessageDictionary& operator=(const KvMessageDictionary&) = delete;

  void SetLanguage(const std::string& code);
  const std::string& GetLanguage() const;

  // The id's text in the current language, the English one when that is
  // empty. Valid while the dictionary lives.
  std::string_view GetText(int id);

  // The text formatted with the arguments (checked, see KVCOREFormat.h),
  // cut to 1023 characters.
  std::string FormatV(int id, KvFormatArgs args);
  template <class... A>
  std::string Format(int id, const A&... args) {
    const std::array<KvFormatArg, sizeof...(A)> list{KvFormatArg(args)...};
    return FormatV(id, KvFormatArgs(list.data(), list.size()));
  }
  // The text of `id` formatted with the number `subId`, followed by the text
  // of `subId` formatted with the arguments.
  std::string FormatPair(int id, int subId, KvFormatArgs args);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The file's two-letter code of a three-letter language code, or null when
// the code is not one of the ten the programs know.
const char* KvMessageFileLanguageCode(std::string_view code);

// Longest formatted message, without its terminator.
constexpr std::size_t kKvMaxMessageLength = 1023;
