#pragma once
// Template part of SQLStatement: a back-end call whose error is raised with
// the statement's trace.
#include "SQLBackEnd.h"

template <class F>
auto SQLStatement::Call(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const SQLBackEndError& e) {
    RaiseError(e);
  }
}
