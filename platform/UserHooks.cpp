#include "platform/UserHooks.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {
std::atomic<OpenForUserHook> g_open{nullptr};
std::atomic<ErrorBoxHook> g_box{nullptr};
} // namespace

OpenForUserHook setOpenForUserHook(OpenForUserHook hook)
{
    return g_open.exchange(hook);
}

ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook)
{
    return g_box.exchange(hook);
}

bool openForUser(const char* path)
{
    if (OpenForUserHook h = g_open.load())
        return h(path);
    return false;
}

void showErrorBox(const char* text, const char* caption)
{
    if (ErrorBoxHook h = g_box.load()) {
        h(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

} // namespace platform
