#include "KvDbUtilities.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "KVCOREVersion.h"

const char* FormatMessageBuffer(const char* format, ...) {
  static char buffer[252];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string GetLogDirectory() {
  static const std::string directory = KvConfiguration::Instance().GetLogDir();
  return directory;
}

std::string GetProgramVersion() { return KvProjectVersion(); }

void CopyText250(const char* source, char* destination) {
  const size_t n = std::strlen(source);
  if (n < 250) {
    std::memcpy(destination, source, n + 1);
  } else {
    std::memcpy(destination, source, 249);
    destination[249] = '\0';
  }
}

void CopyStringToBuffer(const char* text, char* buffer, size_t length) {
  if (length == 0) return;
  std::strncpy(buffer, text, length);
  buffer[length - 1] = '\0';
}
