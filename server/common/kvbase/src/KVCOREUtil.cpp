/*
 * Helpers for heap strings, stdio files, start-up and rounding. KvStrDup and KvStrAppend return
 * storage from KvAlloc and KvRealloc, while the trim functions edit the caller's buffer and return
 * the same pointer. KvFileClose nulls the handle KvFileOpen set, so closing twice is harmless.
 */
#include "KVCOREUtil.h"

#include "KVCOREAlloc.h"
#include "KVCOREBaseTime.h"
#include "KVCOREError.h"
#include "KVCOREExit.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

double g_tolerance = 0.00001;

}  // namespace

char* KvStrDup(const char* text) {
  if (!text) return nullptr;
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(KvAlloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

char* KvStrAppend(char* text, const char* more) {
  if (!more) return text;
  std::size_t have = text ? std::strlen(text) : 0;
  std::size_t add = std::strlen(more);
  // The block may move, so the caller must go on with the returned pointer.
  auto* joined = static_cast<char*>(KvRealloc(text, have + add + 1));
  if (!text) joined[0] = '\0';
  std::memcpy(joined + have, more, add + 1);
  return joined;
}

char* KvTrimRight(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
  return text;
}

char* KvTrimLeft(char* text) {
  std::size_t skip = std::strspn(text, " ");
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

char* KvTrim(char* text) { return KvTrimLeft(KvTrimRight(text)); }

// Side 0 trims the left end only, 1 the right end only, another value both: "xxaxx" with 'x' gives
// "axx", "xxa" or "a".
char* KvTrimChar(char* text, char c, int side) {
  if (side != 0) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == c) --n;
    text[n] = '\0';
  }
  if (side != 1) {
    std::size_t skip = 0;
    while (text[skip] != '\0' && text[skip] == c) ++skip;
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  }
  return text;
}

bool KvFileOpen(const char* path, const char* mode, bool fatalOnFailure, std::FILE** file) {
  *file = nullptr;
  // A longer mode is never tried and counts as a failed open.
  if (std::strlen(mode) <= 11) {
    do {
      errno = 0;
      *file = std::fopen(path, mode);
    } while (!*file && errno == EINTR);
  }
  if (!*file && fatalOnFailure) KvGetErrorHandler()("OPEN : %s %s", path, mode);
  return *file != nullptr;
}

void KvFileClose(std::FILE** file) {
  if (*file) std::fclose(*file);
  *file = nullptr;
}

void KvInitCore() {
  KvInitExitCallbacks();
  KvInitBaseTime();
}

double KvTruncate(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

// A fraction below 10^-digits is dropped instead of rounded up: with 2 digits, 3.004 gives 3 and
// 3.02 gives 4.
double KvCeilTolerant(double x, int digits) {
  double whole = std::floor(x);
  return x - whole < std::pow(10.0, -digits) ? whole : std::ceil(x);
}

void KvSetTolerance(double tolerance) { g_tolerance = tolerance; }

double KvGetTolerance() { return g_tolerance; }
