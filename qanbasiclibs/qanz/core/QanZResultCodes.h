#pragma once
// Result codes of the foundation library. 0 is success and -1 a plain failure;
// the families below say more.
#include <cstdint>

// Lists: an insertion position with no element before it, and an index or end
// that names no element.
inline constexpr int16_t kErrListPosition = -10202;
inline constexpr int16_t kErrListNoElement = -10203;

// Text conversions: a text that lacks the 0x01 marker where one is required.
inline constexpr int16_t kErrNotMarked = -10001;
