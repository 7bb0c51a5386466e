#include "KVCOREPoolSwitches.h"

#include <cstdlib>
#include "KVCOREException.h"

const KvPoolSwitchState& KvPoolSwitches()
{
    static const KvPoolSwitchState state{
        std::getenv("KV_NO_MEMPOOL") == nullptr,
        std::getenv("KV_NO_FACTORY") == nullptr,
    };
    return state;
}

[[noreturn]] void KvReportPoolFailure(const char*, int, const char* text)
{
    throw KvException(text, true);
}
