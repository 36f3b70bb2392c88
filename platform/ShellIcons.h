#pragma once
// Icons of the desktop's icon theme by index, as window code asks for them. The
// application installs the provider of its window system; headless there is
// none and every request answers null.
#include <cstdint>

namespace platform {

// An opaque icon handle of the window system for index (small or large), or
// null; the caller owns it as that window system says.
using SystemIconProvider = void* (*)(int32_t index, bool small);

// Installs provider (null restores the headless default); returns the previous one.
SystemIconProvider setSystemIconProvider(SystemIconProvider provider);

// The provider's icon; null for a negative index or without a provider.
void* systemIcon(int32_t index, bool small);

} // namespace platform
