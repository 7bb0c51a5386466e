#include "KVCOREError.h"

std::string KvStackText()
{
    return {};
}
