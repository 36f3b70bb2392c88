#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

LibraryHandle loadLibrary(const std::string& path, std::string* error)
{
    // Symbols stay local: two libraries of the same interface never mix.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* reason = dlerror();
        *error = reason ? reason : "";
    }
    return handle;
}

void* libraryFunction(LibraryHandle library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

void unloadLibrary(LibraryHandle library)
{
    if (library)
        dlclose(library);
}

} // namespace platform
