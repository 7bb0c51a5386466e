/*
 * Formats printf-style text from a list of typed arguments instead of C varargs. KvFormatChecked
 * copies plain text, lets Parse split each conversion into its parts, takes the arguments in order
 * and compares their kinds with the conversion. Only then does it build a new specification and
 * pass it with a matching C type to snprintf, through Append or AppendText. A conversion that does
 * not fit its argument appears in the output as it was written.
 */
#include "KVCOREFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Upper bound for width and precision, whether written in the text or passed for a star, so that a
// format cannot ask for huge padding.
constexpr long kMaxField = 4096;

// One parsed conversion: "%", flags, width, precision, length, conversion.
struct Conversion {
  // -1 in width or precision means not given. The star flags say that the number comes from the
  // argument list.
  std::string flags;
  bool widthStar = false;
  long width = -1;
  bool precisionStar = false;
  bool hasPrecision = false;
  long precision = -1;
  std::string length;
  char conversion = 0;
};

// strchr would also find the terminator: a NUL in the text is no flag.
bool OneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

bool IsInteger(const KvFormatArg& a) {
  return a.GetKind() == KvFormatArg::Kind::Signed || a.GetKind() == KvFormatArg::Kind::Unsigned;
}

// Parses the conversion starting after the '%' at `pos`; returns the position
// after it, or npos when the text holds no valid conversion there.
std::size_t Parse(std::string_view f, std::size_t pos, Conversion& c) {
  auto readNumber = [&](long& out) {
    long v = 0;
    bool any = false;
    while (pos < f.size() && f[pos] >= '0' && f[pos] <= '9') {
      // The running value stops at 40960, so a long row of digits cannot overflow; the result is
      // then cut to 4096.
      v = std::min(v * 10 + (f[pos] - '0'), kMaxField * 10);
      ++pos;
      any = true;
    }
    if (any) out = std::min(v, kMaxField);
    return any;
  };
  while (pos < f.size() && OneOf(f[pos], "-+ #0")) c.flags += f[pos++];
  if (pos < f.size() && f[pos] == '*') {
    c.widthStar = true;
    ++pos;
  } else {
    readNumber(c.width);
  }
  if (pos < f.size() && f[pos] == '.') {
    ++pos;
    c.hasPrecision = true;
    if (pos < f.size() && f[pos] == '*') {
      c.precisionStar = true;
      ++pos;
    } else if (!readNumber(c.precision)) {
      // A dot without digits means precision 0, as in printf: "%.f" prints no decimals.
      c.precision = 0;
    }
  }
  // The first match wins, so a longer prefix must stand before its own beginning: "hh" before "h",
  // and "I64" before "I".
  static const char* const lengths[] = {"hh", "h", "ll", "l", "L", "q", "j", "z", "t", "I64", "I32", "I"};
  for (const char* l : lengths) {
    const std::size_t n = std::strlen(l);
    if (f.substr(pos, n) == l) {
      c.length = l;
      pos += n;
      break;
    }
  }
  if (pos >= f.size()) return std::string_view::npos;
  c.conversion = f[pos];
  // An unknown letter makes the whole sequence plain text. In "50% off" the blank is a flag and
  // 'o' a valid conversion, so "% o" does count as one.
  if (!OneOf(c.conversion, "diouxXcCeEfFgGaAspn")) return std::string_view::npos;
  return pos + 1;
}

// snprintf with a format that this file builds from checked pieces only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class T>
void Append(std::string& out, const std::string& spec, T value) {
  // The first call only measures. The second needs room for the terminator, which the last resize
  // removes again.
  const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, spec.c_str(), value);
  out.resize(at + static_cast<std::size_t>(n));
}
// The length fills the ".*" of the specification, so snprintf reads no more than that many
// characters and the text needs no terminator within them.
void AppendText(std::string& out, const std::string& spec, int length, const char* text) {
  const int n = std::snprintf(nullptr, 0, spec.c_str(), length, text);
  if (n <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, spec.c_str(), length, text);
  out.resize(at + static_cast<std::size_t>(n));
}
#pragma GCC diagnostic pop

}  // namespace

std::string KvFormatChecked(std::string_view f, KvFormatArgs args) {
  std::string out;
  std::size_t next = 0;  // next argument
  std::size_t i = 0;
  while (i < f.size()) {
    const std::size_t percent = f.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(f.substr(i));
      break;
    }
    out.append(f.substr(i, percent - i));
    if (percent + 1 < f.size() && f[percent + 1] == '%') {
      out += '%';
      i = percent + 2;
      continue;
    }
    Conversion c;
    const std::size_t end = Parse(f, percent + 1, c);
    if (end == std::string_view::npos) {
      // Not a conversion: the '%' stands for itself.
      out += '%';
      // Moves on by one character only, so the text after the '%' is scanned again as ordinary
      // text.
      i = percent + 1;
      continue;
    }
    const std::string_view literal = f.substr(percent, end - percent);
    i = end;

    // Take the arguments this conversion consumes; any mismatch prints it literally.
    bool ok = c.conversion != 'n';
    // The position advances even when the kind turns out wrong, so after a mismatched value the
    // next conversion still gets its own argument.
    auto take = [&]() -> const KvFormatArg* {
      if (next >= args.size()) return nullptr;
      return &args[next++];
    };
    if (c.widthStar) {
      const KvFormatArg* a = take();
      if (a == nullptr || !IsInteger(*a)) {
        ok = false;
      } else {
        long long w = a->GetSigned();
        if (w < 0) {
          // As in printf, a negative star width means left alignment: -5 for "%*d" becomes the
          // flag '-' and width 5.
          c.flags += '-';
          w = -w;
        }
        c.width = static_cast<long>(std::min<long long>(w, kMaxField));
      }
    }
    if (c.precisionStar) {
      const KvFormatArg* a = take();
      if (a == nullptr || !IsInteger(*a)) {
        ok = false;
      } else {
        const long long p = a->GetSigned();
        // A negative star precision counts as not given, again as in printf.
        c.hasPrecision = p >= 0;
        c.precision = static_cast<long>(std::min<long long>(p, kMaxField));
      }
    }
    // After a failed star, or for 'n', no value argument is taken, so it remains for the next
    // conversion.
    const KvFormatArg* a = ok ? take() : nullptr;
    if (a == nullptr) ok = false;
    if (ok) {
      switch (c.conversion) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'c':
        case 'C':
          ok = IsInteger(*a);
          break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
          ok = a->GetKind() == KvFormatArg::Kind::Double;
          break;
        case 's':
          ok = a->GetKind() == KvFormatArg::Kind::Text;
          break;
        case 'p':
          ok = a->GetKind() == KvFormatArg::Kind::Pointer || a->GetKind() == KvFormatArg::Kind::Text;
          break;
        default:
          ok = false;
      }
    }
    if (!ok) {
      // For example, "%d" with a text argument puts the two characters "%d" in the output.
      out.append(literal);
      continue;
    }

    std::string spec = "%" + c.flags;
    if (c.width >= 0) spec += std::to_string(c.width);
    const bool isText = c.conversion == 's';
    // For text the precision is left out here, because it limits the length passed to AppendText
    // instead.
    if (c.hasPrecision && !isText) spec += "." + std::to_string(c.precision);
    switch (c.conversion) {
      case 'd':
      case 'i': {
        long long v = a->GetSigned();
        // The value is held as long long, so the short lengths must be cut by hand: "%hhd" with
        // 200 prints -56. Other lengths print the full value.
        if (c.length == "hh")
          v = static_cast<signed char>(v);
        else if (c.length == "h")
          v = static_cast<short>(v);
        Append(out, spec + "lld", v);
        break;
      }
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        // Without a length only the low 32 bits count: a 64-bit value of all ones prints as
        // ffffffff with "%x" and as sixteen f with "%llx".
        unsigned long long v = a->GetUnsigned();
        if (c.length == "hh")
          v = static_cast<unsigned char>(v);
        else if (c.length == "h")
          v = static_cast<unsigned short>(v);
        else if (c.length.empty() || c.length == "I32")
          v = static_cast<unsigned int>(v);
        Append(out, spec + "ll" + c.conversion, v);
        break;
      }
      case 'c':
      case 'C':
        Append(out, spec + "c", static_cast<int>(static_cast<unsigned char>(a->GetSigned())));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        Append(out, spec + c.conversion, a->GetDouble());
        break;
      case 's': {
        // A null text prints as "(null)", whose length is the 6 below. A precision cuts it too, so
        // "%.3s" gives "(nu".
        const char* text = a->GetText() ? a->GetText() : "(null)";
        std::size_t n = a->GetText() ? a->GetTextLength() : 6;
        if (c.hasPrecision) n = std::min<std::size_t>(n, static_cast<std::size_t>(c.precision));
        AppendText(out, spec + ".*s", static_cast<int>(std::min<std::size_t>(n, 0x7fffffff)), text);
        break;
      }
      case 'p':
        Append(out, spec + "p",
               a->GetKind() == KvFormatArg::Kind::Text ? static_cast<const void*>(a->GetText()) : a->GetPointer());
        break;
    }
  }
  return out;
}
