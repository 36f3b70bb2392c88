#include "platform/Fatal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<FatalHandler> g_handler{nullptr};
}

FatalHandler setFatalHandler(FatalHandler handler)
{
    return g_handler.exchange(handler);
}

void fatalError(const char* message)
{
    if (FatalHandler h = g_handler.load())
        h(message);
    const char* m = message ? message : "fatal error";
    // write(2) only: the heap or stdio may be what is broken.
    ssize_t r = ::write(2, m, std::strlen(m));
    r = ::write(2, "\n", 1);
    (void)r;
    std::abort();
}

} // namespace platform
