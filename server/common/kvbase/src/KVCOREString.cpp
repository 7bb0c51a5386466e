/*
 * Handles text as byte strings whose characters may take several bytes in the current C locale.
 * KvCharLength measures one character, and the comparisons, searches, copies and trims step by it
 * from a known character start, so a later byte of a character is not mistaken for an ASCII one.
 * Positions and limits stay byte offsets throughout. The KvString searches all go through
 * FirstWhere or LastWhere, and trimming and path splitting build on those searches. KvToUpperCopy,
 * KvToLowerCopy and KvReplaceAll work on plain bytes instead. The stream at the end collects
 * output in a string and reports each flush to its owner.
 */
#include "KVCOREString.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// The result is at least 1, whatever the input, because the loops here add it to their position
// and would stand still on 0.
int KvCharLength(const char* p, std::size_t avail) {
  const std::size_t max = MB_CUR_MAX;
  if (max == 1 || avail <= 1) return 1;
  // mbrlen with a state of our own: no hidden state shared between walks.
  std::mbstate_t state{};
  // Reads no more than avail bytes: with 2 bytes left and a 3-byte character begun, mbrlen reports
  // an incomplete sequence and the first byte counts as a character of its own.
  std::size_t n = std::mbrlen(p, avail < max ? avail : max, &state);
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return 1;
  return static_cast<int>(n);
}

namespace {

// A terminator also measures 1, so a loop has to test for it before stepping on.
int CLen(const char* p) { return *p ? KvCharLength(p, MB_CUR_MAX) : 1; }

// The cctype functions take values in the unsigned char range; a negative char passed directly
// would be undefined behaviour.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Only one-byte characters are changed, and each stays one byte, so the text keeps its length and
// can be edited in place.
void ChangeCase(char* p, std::size_t n, int (*change)(int)) {
  std::size_t i = 0;
  while (i < n) {
    int len = KvCharLength(p + i, n - i);
    if (len == 1) p[i] = static_cast<char>(change(U(p[i])));
    i += len;
  }
}

// Compares one character of each text; sets `len` to the length both step by.
int CompareChar(const char* a, const char* b, int& len) {
  // The two lengths may differ, but then the result is not 0 and the caller never steps by len.
  int la = CLen(a), lb = CLen(b);
  len = la;
  if (la == 1 && lb == 1) return std::toupper(U(*a)) - std::toupper(U(*b));
  if (la == lb) {
    for (int i = 0; i < la; ++i)
      if (a[i] != b[i]) return U(a[i]) - U(b[i]);
    return 0;
  }
  if (*a != *b) return U(*a) - U(*b);
  // Reached when the first bytes agree but the lengths do not, as when one text ends inside a
  // character: lengths 1 and 2 give -1.
  return la - lb;
}

// strchr also finds the set's own terminator, so a NUL byte has to be excluded first.
bool InSet(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Calls f(position, length) for every character start of s; stops when f returns false.
template <class F>
void ForEachChar(const std::string& s, F f) {
  // The walk begins at 0 even for searches that start later, since a byte in the middle does not
  // show whether it begins a character.
  std::size_t i = 0, n = s.size();
  while (i < n) {
    int len = KvCharLength(s.data() + i, n - i);
    if (!f(static_cast<int>(i), len)) return;
    i += len;
  }
}

// Limit KVNPOS (or any negative value) means the end of the string.
int LimitOf(const std::string& s, int limit) { return limit < 0 ? static_cast<int>(s.size()) : limit; }

}  // namespace

int KvStrICmp(const char* a, const char* b) { return KvStrNICmp(a, b, static_cast<std::size_t>(-1)); }

// n counts characters, not bytes: with n = 2, two texts that each start with a 2-byte character
// and a letter are compared over 3 bytes.
int KvStrNICmp(const char* a, const char* b, std::size_t n) {
  for (std::size_t count = 0; count < n; ++count) {
    int len = 0;
    int d = CompareChar(a, b, len);
    if (d != 0) return d;
    // With no difference found, a terminator in a means b ends here too.
    if (*a == '\0') return 0;
    a += len;
    b += len;
  }
  return 0;
}

char* KvStrUpper(char* text) {
  ChangeCase(text, std::strlen(text), [](int c) { return std::toupper(c); });
  return text;
}

char* KvStrLower(char* text) {
  ChangeCase(text, std::strlen(text), [](int c) { return std::tolower(c); });
  return text;
}

namespace {
// Number of bytes of whole characters of source that fit into n bytes.
std::size_t WholeCharsWithin(const char* source, std::size_t n) {
  // Stops before a character that would be split: with n = 3 and 2-byte characters, used goes to
  // 2, and 2 + 2 > 3 ends the loop with 2.
  std::size_t used = 0;
  while (source[used] != '\0') {
    std::size_t len = CLen(source + used);
    if (used + len > n) break;
    used += len;
  }
  return used;
}
}  // namespace

// n limits the bytes taken from source, not the size of target, which needs room for its present
// text, up to n more bytes and the terminator.
char* KvStrNCat(char* target, const char* source, std::size_t n) {
  char* end = target + std::strlen(target);
  std::size_t used = WholeCharsWithin(source, n);
  std::memcpy(end, source, used);
  end[used] = '\0';
  return target;
}

// target must hold n + 1 bytes: whatever the whole characters leave of the first n is zeroed, and
// byte n is always the terminator.
char* KvStrNCpy(char* target, const char* source, std::size_t n) {
  std::size_t used = WholeCharsWithin(source, n);
  std::memcpy(target, source, used);
  std::memset(target + used, 0, n - used);
  target[n] = '\0';
  return target;
}

const char* KvCharNext(const char* p) { return *p ? p + CLen(p) : p; }

const char* KvStrStr(const char* text, const char* pattern) {
  std::size_t plen = std::strlen(pattern);
  for (const char* p = text;; p += CLen(p)) {
    // Comparing before the end test lets an empty pattern match, here at the start of text and in
    // KvStrRStr at its terminator.
    if (std::strncmp(p, pattern, plen) == 0) return p;
    if (*p == '\0') return nullptr;
  }
}

const char* KvStrRStr(const char* text, const char* pattern) {
  std::size_t plen = std::strlen(pattern);
  const char* found = nullptr;
  for (const char* p = text;; p += CLen(p)) {
    if (std::strncmp(p, pattern, plen) == 0) found = p;
    if (*p == '\0') return found;
  }
}

const char* KvStrChr(const char* text, int byte) {
  const char c = static_cast<char>(byte);
  for (const char* p = text;; p += CLen(p)) {
    int len = CLen(p);
    // Tested before the end check, so searching for byte 0 returns the terminator's address.
    if (len == 1 && *p == c) return p;
    if (*p == '\0') return nullptr;
  }
}

const char* KvStrRChr(const char* text, int byte) {
  const char c = static_cast<char>(byte);
  const char* found = nullptr;
  for (const char* p = text;; p += CLen(p)) {
    if (CLen(p) == 1 && *p == c) found = p;
    if (*p == '\0') return found;
  }
}

// Writes terminators into text and keeps the resume point in one static pointer, so only one text
// can be split at a time, and it must outlive the calls. Runs of delimiters count as one: "a,,b"
// split at "," gives "a", "b", then null.
char* KvStrTok(char* text, const char* delimiters) {
  static char* next = nullptr;
  char* p = text ? text : next;
  if (p == nullptr) return nullptr;
  while (*p && CLen(p) == 1 && InSet(delimiters, *p)) ++p;
  if (*p == '\0') {
    next = nullptr;
    return nullptr;
  }
  char* token = p;
  while (*p && !(CLen(p) == 1 && InSet(delimiters, *p))) p += CLen(p);
  if (*p) {
    *p = '\0';
    // A delimiter is a single byte, so the next character starts right after it.
    next = p + 1;
  } else {
    next = nullptr;
  }
  return token;
}

// memcmp promises only a sign; this narrows it to -1, 0 or 1.
int KvMemCompare(const void* a, const void* b, std::size_t n) {
  int d = std::memcmp(a, b, n);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// --- KvString ---------------------------------------------------------------

namespace {

// First character start at or after `start` that `match` accepts.
template <class Match>
int FirstWhere(const std::string& s, int start, Match match) {
  int found = KVNPOS;
  ForEachChar(s, [&](int i, int len) {
    if (i >= start && match(i, len)) {
      found = i;
      return false;
    }
    return true;
  });
  return found;
}

// Last character start at or before `limit` that `match` accepts.
template <class Match>
int LastWhere(const std::string& s, int limit, Match match) {
  int found = KVNPOS;
  // The limit applies to where a match starts, not where it ends: RFind("ab", 2) on "abab" returns
  // 2 although the match runs to byte 3.
  limit = LimitOf(s, limit);
  ForEachChar(s, [&](int i, int len) {
    if (i > limit) return false;
    if (match(i, len)) found = i;
    return true;
  });
  return found;
}

bool Missing(const char* text) { return !text || !*text; }

}  // namespace

int KvString::FindFirstOf(const char* set, int start) const {
  if (empty() || Missing(set)) return KVNPOS;
  return FirstWhere(*this, start, [&](int i, int len) { return len == 1 && InSet(set, (*this)[i]); });
}

int KvString::FindFirstNotOf(const char* set, int start) const {
  if (empty() || Missing(set)) return KVNPOS;
  // A multibyte character counts as outside the set even if the set contains it, so trimming stops
  // at it.
  return FirstWhere(*this, start, [&](int i, int len) { return len > 1 || !InSet(set, (*this)[i]); });
}

int KvString::FindLastOf(const char* set, int limit) const {
  if (empty() || Missing(set)) return KVNPOS;
  return LastWhere(*this, limit, [&](int i, int len) { return len == 1 && InSet(set, (*this)[i]); });
}

int KvString::FindLastNotOf(const char* set, int limit) const {
  if (empty() || Missing(set)) return KVNPOS;
  return LastWhere(*this, limit, [&](int i, int len) { return len > 1 || !InSet(set, (*this)[i]); });
}

int KvString::Find(const char* pattern, int start) const {
  if (empty() || Missing(pattern)) return KVNPOS;
  std::size_t n = std::strlen(pattern);
  // Near the end compare sees fewer than n bytes, which cannot equal the whole pattern, so no
  // bounds check is needed.
  return FirstWhere(*this, start, [&](int i, int) { return compare(i, n, pattern) == 0; });
}

int KvString::RFind(const char* pattern, int limit) const {
  if (empty() || Missing(pattern)) return KVNPOS;
  std::size_t n = std::strlen(pattern);
  return LastWhere(*this, limit, [&](int i, int) { return compare(i, n, pattern) == 0; });
}

// A NUL byte makes the set empty, so the search answers KVNPOS.
int KvString::FindChar(char byte, int start) const {
  const char set[2] = {byte, '\0'};
  return FindFirstOf(set, start);
}

int KvString::RFindChar(char byte, int limit) const {
  const char set[2] = {byte, '\0'};
  return FindLastOf(set, limit);
}

KvString& KvString::TrimLeft(const char* set, int start) {
  // An empty set trims nothing (rather than everything).
  if (Missing(set)) return *this;
  // Everything before the found position goes, including bytes ahead of start: "xx  ab" trimmed of
  // blanks from 2 finds 4 and leaves "ab".
  int p = FindFirstNotOf(set, start);
  if (p == KVNPOS)
    clear();
  else
    erase(0, p);
  return *this;
}

KvString& KvString::TrimRight(const char* set, int limit) {
  if (Missing(set)) return *this;
  // Finds the start of the last character to keep; the cut comes after its full length, so a
  // multibyte one stays whole.
  int p = FindLastNotOf(set, limit);
  if (p == KVNPOS)
    clear();
  else
    erase(p + KvCharLength(data() + p, size() - p));
  return *this;
}

KvString& KvString::Trim(const char* set) {
  TrimRight(set);
  return TrimLeft(set);
}

bool KvString::Equals(const char* text, bool ignoreCase) const {
  // The comparison without case ends at the first NUL; the exact one below covers the full size of
  // this string.
  if (ignoreCase) return KvStrICmp(c_str(), text) == 0;
  return compare(text) == 0;
}

KvString& KvString::ToUpper() {
  ChangeCase(data(), size(), [](int c) { return std::toupper(c); });
  return *this;
}

KvString& KvString::ToLower() {
  ChangeCase(data(), size(), [](int c) { return std::tolower(c); });
  return *this;
}

// --- free functions ---------------------------------------------------------

std::string KvToUpperCopy(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(U(c)));
  return r;
}

std::string KvToLowerCopy(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(U(c)));
  return r;
}

// Without case sensitivity the whole result comes back in upper case, replacement included: "a-b"
// with "B" to "xy" becomes "A-XY". The search resumes after the inserted text, so replacing "a" by
// "aa" ends.
void KvReplaceAll(std::string& s, const std::string& from, const std::string& to, bool caseSensitive) {
  std::string f = from, t = to;
  if (!caseSensitive) {
    s = KvToUpperCopy(s);
    f = KvToUpperCopy(f);
    t = KvToUpperCopy(t);
  }
  // An empty pattern is found at every position, and the loop would not end.
  if (f.empty()) return;
  for (std::size_t pos = s.find(f); pos != std::string::npos; pos = s.find(f, pos + t.size()))
    s.replace(pos, f.size(), t);
}

// The extension starts at the first dot after the last separator: "dir/a.tar.gz" gives "dir/", "a"
// and ".tar.gz". Separator and dot are kept, so the three parts joined give the path again.
void KvSplitPath(const std::string& path, std::string& directory, std::string& baseName, std::string& extension) {
  KvString p(path);
  int s = p.FindLastOf("\\/");
  int baseStart = s == KVNPOS ? 0 : s + 1;
  directory = path.substr(0, baseStart);
  int e = p.FindChar('.', baseStart);
  int baseEnd = e == KVNPOS ? static_cast<int>(path.size()) : e;
  extension = e == KVNPOS ? std::string() : path.substr(e);
  baseName = path.substr(baseStart, baseEnd - baseStart);
}

// --- KvStringStream ---------------------------------------------------------

KvStringBuffer::int_type KvStringBuffer::overflow(int_type c) {
  // An end-of-file argument adds nothing, yet the result must differ from end-of-file, which would
  // signal failure.
  if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

std::streamsize KvStringBuffer::xsputn(const char* s, std::streamsize n) {
  text_.append(s, static_cast<std::size_t>(n));
  return n;
}

int KvStringBuffer::sync() {
  owner_.OnFlush();
  return 0;
}

// The base is built before buffer_ exists, so it starts with no buffer; rdbuf then attaches it and
// clears the error state that a null buffer sets.
KvStringStream::KvStringStream() : std::ostream(nullptr), buffer_(*this) { rdbuf(&buffer_); }

KvStringStream::~KvStringStream() = default;
