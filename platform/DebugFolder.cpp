#include "platform/DebugFolder.h"

#include <cstdlib>
#include <mutex>

#include "platform/Files.h"

namespace platform {

namespace {

std::mutex& FolderLock()
{
    static std::mutex m;
    return m;
}

std::string& Override()
{
    static std::string s;
    return s;
}

std::string DefaultFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/qan";
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::string(home) + "/.cache/qan";
    return "/tmp/qan";
}

} // namespace

std::string debugFolder()
{
    std::lock_guard<std::mutex> g(FolderLock());
    std::string s = Override().empty() ? DefaultFolder() : Override();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

void setDebugFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> g(FolderLock());
    Override() = folder;
}

std::string debugFilePath(const char* name)
{
    const std::string folder = debugFolder();
    if (!makeDirectories(folder))
        return {};
    return folder + "/" + (name ? name : "");
}

} // namespace platform
