#pragma once
// The tests' view of a call that must fail: the text of what it raises.
#include <exception>
#include <string>

// What ErrorOf gives for a call that raises nothing.
inline constexpr char kNoError[] = "(no error)";

// The what() of the exception `call` raises (a KvException is a
// std::exception), kNoError when it raises none. Anything that is not a
// std::exception goes on, so that the test fails on it.
template <class F>
std::string ErrorOf(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return kNoError;
}
