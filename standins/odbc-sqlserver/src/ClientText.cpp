#include "ClientText.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>

#include "WideText.h"

namespace odbcstandin {
namespace {

std::string LocaleCodeSet() {
  locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!l) return "ANSI_X3.4-1968";  // a locale that does not exist reads as "C"
  std::string name = nl_langinfo_l(CODESET, l);
  freelocale(l);
  return name;
}

bool SevenBit(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

ClientText::ClientText(const std::string& codeSet) : codeSet_(codeSet.empty() ? LocaleCodeSet() : codeSet) {
  toWide_ = iconv_open("UTF-16LE", codeSet_.c_str());
  fromWide_ = iconv_open(codeSet_.c_str(), "UTF-16LE");
  // The code sets a Linux client may name are supersets of ASCII but UTF-16 and UTF-32, which no narrow buffer holds.
  asciiCompatible_ = codeSet_.find("16") == std::string::npos && codeSet_.find("32") == std::string::npos;
}

ClientText::~ClientText() {
  if (toWide_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide_);
  if (fromWide_ != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide_);
}

bool ClientText::ToDatabase(std::string_view in, std::string& out) {
  if (asciiCompatible_ && SevenBit(in)) {
    out.assign(in);
    return true;
  }
  std::u16string wide(in.size() + 1, u'\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = reinterpret_cast<char*>(wide.data());
  size_t dstLeft = wide.size() * sizeof(char16_t);
  iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
  if (iconv(toWide_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
  const size_t units = (wide.size() * sizeof(char16_t) - dstLeft) / sizeof(char16_t);
  out = WideToNarrow(wide.data(), units);
  return true;
}

std::string ClientText::ToClient(std::string_view in) {
  if (asciiCompatible_ && SevenBit(in)) return std::string(in);
  std::u16string wide = NarrowToWide(std::string(in));
  std::string out(wide.size() * 4 + 4, '\0');
  char* src = reinterpret_cast<char*>(wide.data());
  size_t srcLeft = wide.size() * sizeof(char16_t);
  char* dst = out.data();
  size_t dstLeft = out.size();
  iconv(fromWide_, nullptr, nullptr, nullptr, nullptr);
  while (srcLeft > 0) {
    if (iconv(fromWide_, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ || dstLeft == 0) break;
    // A character the client's code set has not.
    *dst++ = '?';
    --dstLeft;
    src += sizeof(char16_t);
    srcLeft -= sizeof(char16_t);
  }
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace odbcstandin
