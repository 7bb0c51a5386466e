/*
 * Returns the KV_PROJECT_VERSION text through a plain function call.
 */
#include "KVCOREVersion.h"

const char* KvProjectVersion() { return KV_PROJECT_VERSION; }
