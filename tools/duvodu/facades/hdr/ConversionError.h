#pragma once
// The one way the conversion raises an error that ends the run.
#include <string>

namespace duvodu {

// Ends the run: throws a KvException with the text, made with its logging
// flag, so that the report (message and stack) is in the log where the error
// happened.
[[noreturn]] void RaiseConversionError(const std::string& text);

}  // namespace duvodu
