#include "ConversionError.h"

#include "KVCOREException.h"

void RaiseConversionError(const std::string& text) { throw KvException(text, true); }
