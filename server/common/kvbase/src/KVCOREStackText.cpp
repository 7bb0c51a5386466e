#include "KVCOREError.h"

#include "KVCOREException.h"

#include <sstream>

// The stack-only form of the error-report block: a line end, then the frames.
std::string KvStackText()
{
    KvStack stack;
    KvCaptureCurrentStack(stack);
    std::ostringstream text;
    text << '\n';
    KvWriteStack(text, stack);
    return text.str();
}
