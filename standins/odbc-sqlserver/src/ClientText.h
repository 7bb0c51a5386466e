// Narrow (SQL_C_CHAR) text as a Linux driver for SQL Server reads and writes
// it: in the client's code set (the locale's, unless the data source names
// one), converted from and to the database's code page 1252.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace odbcstandin {

class ClientText {
 public:
  // codeSet empty: the code set of the locale the environment names
  // (LC_ALL, LC_CTYPE, LANG), as a driver that reads them does.
  explicit ClientText(const std::string& codeSet);
  ~ClientText();
  ClientText(const ClientText&) = delete;
  ClientText& operator=(const ClientText&) = delete;

  // False when the code set is one iconv does not know.
  bool Usable() const { return toWide_ != reinterpret_cast<iconv_t>(-1) && fromWide_ != reinterpret_cast<iconv_t>(-1); }
  const std::string& CodeSet() const { return codeSet_; }
  // Client text to the database's code page; false when `in` is not text of
  // the client's code set. A character code page 1252 has not becomes '?'.
  bool ToDatabase(std::string_view in, std::string& out);
  // Database text to the client's code set; a character the client's code
  // set has not becomes '?'.
  std::string ToClient(std::string_view in);

 private:
  std::string codeSet_;
  bool asciiCompatible_ = true;  // 7-bit text is the same in both
  iconv_t toWide_, fromWide_;
};

}  // namespace odbcstandin
