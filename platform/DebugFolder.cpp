#include "platform/DebugFolder.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace platform {

namespace {

struct Setting {
    std::mutex lock;
    std::string folder;
};

Setting& TheSetting()
{
    static Setting* s = new Setting;
    return *s;
}

std::string defaultFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/qan";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/qan";
    return "/tmp/qan";
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool makeDirectories(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash)))
        return false;
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

} // namespace

void setDebugFolder(const char* path)
{
    Setting& s = TheSetting();
    std::lock_guard<std::mutex> guard(s.lock);
    s.folder = path && path[0] ? withoutTrailingSlash(path) : std::string();
}

std::string debugFolder()
{
    Setting& s = TheSetting();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.folder.empty() ? defaultFolder() : s.folder;
}

std::string ensureDebugFolder()
{
    std::string folder = debugFolder();
    return makeDirectories(folder) ? folder : std::string();
}

} // namespace platform
