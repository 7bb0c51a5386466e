#pragma once

// Small helpers shared by the core library's tests.

#include <random>
#include <string>

// A key made for one run: upper-case letters, or any bytes but 0.
inline std::string KvRandomKey(std::size_t length, bool upperLetters) {
  std::random_device device;
  std::string key;
  for (std::size_t i = 0; i < length; ++i)
    key += upperLetters ? static_cast<char>('A' + device() % 26) : static_cast<char>(1 + device() % 255);
  return key;
}
