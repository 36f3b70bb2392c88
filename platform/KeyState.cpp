#include "platform/KeyState.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<KeyStateQuery> g_query{nullptr};
}

KeyStateQuery setKeyStateQuery(KeyStateQuery query)
{
    return g_query.exchange(query);
}

uint16_t asyncKeyState(int key)
{
    if (KeyStateQuery q = g_query.load())
        return q(key);
    return 0;
}

} // namespace platform
