#pragma once

// Small helpers shared by the core library's tests.

#include <functional>
#include <random>
#include <string>

#include "KVCOREException.h"

// The text of the KvException that f throws, or "(no error)".
inline std::string KvErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvException& e) {
    return e.what();
  }
  return "(no error)";
}

// A key made for one run: upper-case letters, or any bytes but 0.
inline std::string KvRandomKey(std::size_t length, bool upperLetters) {
  std::random_device device;
  std::string key;
  for (std::size_t i = 0; i < length; ++i)
    key += upperLetters ? static_cast<char>('A' + device() % 26) : static_cast<char>(1 + device() % 255);
  return key;
}
