#pragma once
// The address of an old record (its file and slot in 32 bits), the same type
// as the record layer's, so that users of the facades need none of the record
// layer's headers. A different type there fails to compile where both meet.
#include <cstdint>

using db_address = uint32_t;
