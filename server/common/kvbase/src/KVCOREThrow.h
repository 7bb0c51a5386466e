#pragma once

// One place where this library's errors become KvException.

#include <string>

#include "KVCOREException.h"

[[noreturn]] inline void KvThrow(const std::string& text, bool logNow) { throw KvException(text, logNow); }
