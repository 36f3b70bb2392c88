#include "platform/Monitors.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<MonitorQuery> g_Query{nullptr};
}

MonitorQuery setMonitorQuery(MonitorQuery query)
{
    return g_Query.exchange(query, std::memory_order_acq_rel);
}

bool monitors(std::vector<MonitorInfo>* out)
{
    out->clear();
    if (MonitorQuery q = g_Query.load(std::memory_order_acquire))
        return q(out);
    const ScreenRect screen{0, 0, kDefaultScreenWidth, kDefaultScreenHeight};
    out->push_back(MonitorInfo{screen, screen, true});
    return true;
}

} // namespace platform
