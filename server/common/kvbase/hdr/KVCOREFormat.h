#pragma once

// Checked printf-style formatting. Message texts come from dictionary files
// on the installation share, so they cannot be trusted to match what the
// caller passes: every conversion is checked against the kind of the argument
// it would consume, and one that does not fit (or "%n") is written out as it
// stands in the text instead of being executed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

class KvFormatArg {
 public:
  enum class Kind { Signed, Unsigned, Double, Text, Pointer };

  template <class T>
  requires std::is_integral_v<T> KvFormatArg(T v) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Signed;
      i_ = static_cast<long long>(v);
    } else {
      kind_ = Kind::Unsigned;
      u_ = static_cast<unsigned long long>(v);
    }
  }
  template <class T>
  requires std::is_enum_v<T> KvFormatArg(T v) : KvFormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  KvFormatArg(double v) : kind_(Kind::Double), d_(v) {}
  KvFormatArg(float v) : kind_(Kind::Double), d_(v) {}
  KvFormatArg(long double v) : kind_(Kind::Double), d_(static_cast<double>(v)) {}
  // A null text prints as "(null)", as the C library does.
  KvFormatArg(const char* v) : kind_(Kind::Text), text_(v), length_(v ? std::char_traits<char>::length(v) : 0) {}
  KvFormatArg(char* v) : KvFormatArg(static_cast<const char*>(v)) {}
  KvFormatArg(const std::string& v) : kind_(Kind::Text), text_(v.data()), length_(v.size()) {}
  KvFormatArg(std::string_view v) : kind_(Kind::Text), text_(v.data()), length_(v.size()) {}
  KvFormatArg(const void* v) : kind_(Kind::Pointer), p_(v) {}
  KvFormatArg(void* v) : kind_(Kind::Pointer), p_(v) {}
  KvFormatArg(std::nullptr_t) : kind_(Kind::Pointer), p_(nullptr) {}

  Kind GetKind() const { return kind_; }
  long long GetSigned() const { return kind_ == Kind::Signed ? i_ : static_cast<long long>(u_); }
  unsigned long long GetUnsigned() const { return kind_ == Kind::Unsigned ? u_ : static_cast<unsigned long long>(i_); }
  double GetDouble() const { return d_; }
  const char* GetText() const { return text_; }
  std::size_t GetTextLength() const { return length_; }
  const void* GetPointer() const { return p_; }

 private:
  Kind kind_;
  union {
    long long i_;
    unsigned long long u_;
    double d_;
    const void* p_;
  };
  const char* text_ = nullptr;
  std::size_t length_ = 0;
};

// A view of the arguments of one formatting call; it does not own them.
class KvFormatArgs {
 public:
  KvFormatArgs() = default;
  template <std::size_t N>
  KvFormatArgs(const std::array<KvFormatArg, N>& args) : data_(args.data()), size_(N) {}
  KvFormatArgs(const KvFormatArg* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t size() const { return size_; }
  const KvFormatArg& operator[](std::size_t i) const { return data_[i]; }

 private:
  const KvFormatArg* data_ = nullptr;
  std::size_t size_ = 0;
};

// Formats `format` with `args`. Widths and precisions above 4096 count as 4096.
std::string KvFormatChecked(std::string_view format, KvFormatArgs args);

template <class... A>
std::string KvFormat(std::string_view format, const A&... args) {
  const std::array<KvFormatArg, sizeof...(A)> list{KvFormatArg(args)...};
  return KvFormatChecked(format, KvFormatArgs(list.data(), list.size()));
}
