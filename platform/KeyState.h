#pragma once
// Asynchronous keyboard and mouse-button state, asked by polling loops. The
// application installs the query of its window system; without one no key is
// ever down. Key codes are the virtual-key numbers below.
#include <cstdint>

namespace platform {

constexpr int kKeyLeftButton = 0x01;
constexpr int kKeyRightButton = 0x02;
constexpr int kKeyShift = 0x10;
constexpr int kKeyControl = 0x11;
constexpr int kKeyAlt = 0x12;

// Bit 0x8000: down now; bit 0x0001: pressed since the query last answered for it.
using KeyStateQuery = uint16_t (*)(int key);

// Installs query (null restores the default); returns the previous one.
KeyStateQuery setKeyStateQuery(KeyStateQuery query);

uint16_t asyncKeyState(int key);

} // namespace platform
