#include "platform/ShellIcons.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<SystemIconProvider> g_Provider{nullptr};
}

SystemIconProvider setSystemIconProvider(SystemIconProvider provider)
{
    return g_Provider.exchange(provider, std::memory_order_acq_rel);
}

void* systemIcon(int32_t index, bool small)
{
    if (index < 0)
        return nullptr;
    const SystemIconProvider provider = g_Provider.load(std::memory_order_acquire);
    return provider ? provider(index, small) : nullptr;
}

} // namespace platform
