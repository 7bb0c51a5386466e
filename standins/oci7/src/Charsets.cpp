#include "Charsets.h"

#include <strings.h>

#include <cstdint>

namespace oci7standin {
namespace {

// Code page 1252's characters at 0x80-0x9F (0: none); the rest is Latin-1.
constexpr uint16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool SevenBit(std::string_view in) {
  for (unsigned char c : in)
    if (c >= 0x80) return false;
  return true;
}

// 0 when code page 1252 has no such character.
unsigned char To1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (unsigned k = 0; k < 32; ++k)
    if (kHigh1252[k] && kHigh1252[k] == cp) return static_cast<unsigned char>(0x80 + k);
  return 0;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool ClientCharset(const char* nlsLang, Charset& out) {
  out = Charset::US7ASCII;
  if (!nlsLang) return true;
  const char* dot = nullptr;
  for (const char* p = nlsLang; *p; ++p)
    if (*p == '.') dot = p;
  if (!dot) return true;
  const char* name = dot + 1;
  if (strcasecmp(name, "US7ASCII") == 0) return true;
  if (strcasecmp(name, "WE8MSWIN1252") == 0) {
    out = Charset::WE8MSWIN1252;
    return true;
  }
  if (strcasecmp(name, "AL32UTF8") == 0 || strcasecmp(name, "UTF8") == 0) {
    out = Charset::AL32UTF8;
    return true;
  }
  return false;
}

bool ToDatabase(Charset client, std::string_view in, std::string& out) {
  if (client == Charset::WE8MSWIN1252 || SevenBit(in)) return false;
  out.clear();
  if (client == Charset::US7ASCII) {
    for (unsigned char c : in) out += c < 0x80 ? static_cast<char>(c) : '?';
    return true;
  }
  for (size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0)
      n = 4, cp = c & 0x07;
    else if (c >= 0xE0)
      n = 3, cp = c & 0x0F;
    else if (c >= 0xC0)
      n = 2, cp = c & 0x1F;
    else if (c >= 0x80)
      cp = 0xFFFD;  // a continuation byte without its lead
    bool whole = i + n <= in.size();
    for (size_t k = 1; whole && k < n; ++k) {
      const auto t = static_cast<unsigned char>(in[i + k]);
      whole = (t & 0xC0) == 0x80;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (!whole) n = 1, cp = 0xFFFD;
    const unsigned char b = To1252(cp);
    out += b ? static_cast<char>(b) : '?';
    i += n;
  }
  return true;
}

bool FromDatabase(Charset client, std::string_view in, std::string& out) {
  if (client == Charset::WE8MSWIN1252 || SevenBit(in)) return false;
  out.clear();
  for (unsigned char c : in) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (client == Charset::US7ASCII)
      out += '?';
    else if (c >= 0xA0)
      AppendUtf8(out, c);
    else
      AppendUtf8(out, kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : '?');
  }
  return true;
}

}  // namespace oci7standin
