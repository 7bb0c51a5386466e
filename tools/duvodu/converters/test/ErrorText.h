#pragma once
// The converter tests' view of a step that must fail.
#include <functional>
#include <string>

#include "KVCOREException.h"

// The text of the KvException that `call` throws, "(no error)" when it
// throws none.
inline std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvException& e) {
    return e.what();
  }
  return "(no error)";
}
