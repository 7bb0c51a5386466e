#include "ConversionError.h"

#include "KVCOREException.h"

namespace duvodu {

void RaiseConversionError(const std::string& text) { throw KvException(text, true); }

}  // namespace duvodu
