#pragma once
// The work a destructor does at the end of a scope (commit, flush): its error
// leaves only while no other exception is passing; otherwise it is reported,
// so that the first error goes on and the program does not terminate.
#include <exception>
#include <string>

#include "KvSeam.h"

template <class F>
void SQLEndOfScope(const char* what, F&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    if (std::uncaught_exceptions() == 0) throw;
    kvseam::LogError(std::string(what) + e.what());
  }
}
