#include "KVCOREPoolSwitches.h"

#include <cstdlib>
#include <new>

const KvPoolSwitchState& KvPoolSwitches()
{
    static const KvPoolSwitchState state{
        std::getenv("KV_NO_MEMPOOL") == nullptr,
        std::getenv("KV_NO_FACTORY") == nullptr,
    };
    return state;
}

[[noreturn]] void KvReportPoolFailure(const char*, int, const char*)
{
    throw std::bad_alloc();
}
