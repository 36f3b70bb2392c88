#include "platform/NamedSemaphore.h"

#include <fcntl.h>
#include <semaphore.h>
#include <string>

namespace platform {

namespace {

std::string systemName(const char* name)
{
    std::string s = "/";
    for (const char* p = name; *p; ++p)
        s += *p == '/' ? '_' : *p;
    return s;
}

} // namespace

void* openNamedSemaphore(const char* name, int32_t initialCount, int32_t maximumCount)
{
    if (!name || !*name || maximumCount < 1 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    sem_t* s = sem_open(systemName(name).c_str(), O_CREAT, 0600, static_cast<unsigned>(initialCount));
    return s == SEM_FAILED ? nullptr : s;
}

bool closeNamedSemaphore(void* handle)
{
    return handle && sem_close(static_cast<sem_t*>(handle)) == 0;
}

bool removeNamedSemaphore(const char* name)
{
    return name && *name && sem_unlink(systemName(name).c_str()) == 0;
}

} // namespace platform
