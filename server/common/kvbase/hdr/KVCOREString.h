#pragma once

// Byte strings in the process's multibyte code page. Searches, comparisons and
// case changes step over whole characters, so the trail byte of a double-byte
// character is never taken for a delimiter, upper-cased or split.

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

// No position (in results); the end of the string (as a limit).
constexpr int KVNPOS = -1;

// Length in bytes of the character that starts at p (at most `avail` bytes are
// looked at). Always at least 1, so a walk advances over an invalid sequence.
int KvCharLength(const char* p, std::size_t avail);

// --- C-level routines (NUL-terminated texts) --------------------------------
int KvStrICmp(const char* a, const char* b);
int KvStrNICmp(const char* a, const char* b, std::size_t n);
char* KvStrUpper(char* text);
char* KvStrLower(char* text);
char* KvStrNCat(char* target, const char* source, std::size_t n);
// The target holds n + 1 bytes: byte n is always set to NUL.
char* KvStrNCpy(char* target, const char* source, std::size_t n);
const char* KvCharNext(const char* p);
const char* KvStrStr(const char* text, const char* pattern);
const char* KvStrRStr(const char* text, const char* pattern);
const char* KvStrChr(const char* text, int byte);
const char* KvStrRChr(const char* text, int byte);
// Like strtok, with one process-wide position.
char* KvStrTok(char* text, const char* delimiters);
int KvMemCompare(const void* a, const void* b, std::size_t n);

// --- KvString ---------------------------------------------------------------
class KvString : public std::string {
 public:
  using std::string::string;
  KvString() = default;
  KvString(const std::string& s) : std::string(s) {}
  KvString(std::string&& s) : std::string(std::move(s)) {}

  int FindFirstOf(const char* set, int start = 0) const;
  int FindFirstOf(const std::string& set, int start = 0) const { return FindFirstOf(set.c_str(), start); }
  int FindFirstNotOf(const char* set, int start = 0) const;
  int FindFirstNotOf(const std::string& set, int start = 0) const { return FindFirstNotOf(set.c_str(), start); }
  int FindLastOf(const char* set, int limit = KVNPOS) const;
  int FindLastOf(const std::string& set, int limit = KVNPOS) const { return FindLastOf(set.c_str(), limit); }
  int FindLastNotOf(const char* set, int limit = KVNPOS) const;
  int FindLastNotOf(const std::string& set, int limit = KVNPOS) const { return FindLastNotOf(set.c_str(), limit); }
  int Find(const char* pattern, int start = 0) const;
  int Find(const std::string& pattern, int start = 0) const { return Find(pattern.c_str(), start); }
  int RFind(const char* pattern, int limit = KVNPOS) const;
  int RFind(const std::string& pattern, int limit = KVNPOS) const { return RFind(pattern.c_str(), limit); }
  int FindChar(char byte, int start = 0) const;
  int RFindChar(char byte, int limit = KVNPOS) const;

  KvString& TrimLeft(const char* set = " \t", int start = 0);
  KvString& TrimRight(const char* set = " \t", int limit = KVNPOS);
  KvString& Trim(const char* set = " \t");
  bool Equals(const char* text, bool ignoreCase = false) const;
  bool Equals(const std::string& text, bool ignoreCase = false) const { return Equals(text.c_str(), ignoreCase); }
  KvString& ToUpper();
  KvString& ToLower();
};

// Byte-wise copies through toupper/tolower (not multibyte-aware).
std::string KvToUpperCopy(const std::string& s);
std::string KvToLowerCopy(const std::string& s);
// Replaces every occurrence of `from`; without case sensitivity the whole
// string is upper-cased first, so the result is upper-case.
void KvReplaceAll(std::string& s, const std::string& from, const std::string& to, bool caseSensitive);
void KvSplitPath(const std::string& path, std::string& directory, std::string& baseName, std::string& extension);

// --- KvStringStream ---------------------------------------------------------
class KvStringStream;

class KvStringBuffer : public std::streambuf {
 public:
  explicit KvStringBuffer(KvStringStream& owner) : owner_(owner) {}
  std::string& Str() { return text_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
  int_type underflow() override { return traits_type::eof(); }

 private:
  KvStringStream& owner_;
  std::string text_;
};

// An output stream that writes into an in-memory string.
class KvStringStream : public std::ostream {
 public:
  KvStringStream();
  ~KvStringStream() override;
  KvStringStream(const KvStringStream&) = delete;
  KvStringStream& operator=(const KvStringStream&) = delete;

  std::string& Str() { return buffer_.Str(); }

  // Called by every flush; a subclass may pass the text on.
  virtual void OnFlush() {}

 private:
  KvStringBuffer buffer_;
};
