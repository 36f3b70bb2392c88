#pragma once
// The local calendar date and time, for time stamps in logs.
#include <cstdint>

namespace platform {

struct LocalDateTime {
    int32_t year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
};

// Now, in the local time zone; every field -1 when the conversion fails.
LocalDateTime localDateTimeNow();

} // namespace platform
