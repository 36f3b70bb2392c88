#include "platform/KnownFolder.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

void DropTrailingSeparators(std::string* path)
{
    while (path->size() > 1 && path->back() == '/')
        path->pop_back();
}

bool HomeFolder(std::string* out)
{
    const char* env = std::getenv("HOME");
    if (env && env[0] == '/') {
        *out = env;
        DropTrailingSeparators(out);
        return true;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return false;
    *out = found->pw_dir;
    DropTrailingSeparators(out);
    return true;
}

// A base directory variable counts only when it holds an absolute path.
bool BaseFolder(const char* variable, const char* belowHome, std::string* out)
{
    const char* env = std::getenv(variable);
    if (env && env[0] == '/') {
        *out = env;
        DropTrailingSeparators(out);
        return true;
    }
    std::string home;
    if (!HomeFolder(&home))
        return false;
    *out = home == "/" ? "/" + std::string(belowHome) : home + "/" + belowHome;
    return true;
}

// The value of KEY="..." in user-dirs.dirs: "$HOME/rest", "$HOME" or an absolute
// path, with shell backslash escapes; anything else is ignored. The last valid
// line wins, as when the file is sourced.
bool UserDirEntry(const char* key, const std::string& home, std::string* out)
{
    std::string config;
    if (!BaseFolder("XDG_CONFIG_HOME", ".config", &config))
        return false;
    std::ifstream in(config + "/user-dirs.dirs");
    if (!in)
        return false;
    const std::string prefix = std::string(key) + "=\"";
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0)
            continue;
        std::string value;
        bool closed = false;
        for (size_t i = start + prefix.size(); i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {
                value += line[++i];
                continue;
            }
            if (c == '"') {
                closed = true;
                break;
            }
            value += c;
        }
        if (!closed)
            continue;
        if (value == "$HOME") {
            value = home;
        } else if (value.compare(0, 6, "$HOME/") == 0) {
            value = (home == "/" ? "" : home) + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        DropTrailingSeparators(&value);
        *out = value;
        found = true;
    }
    return found;
}

bool UserFolder(const char* key, const char* fallbackBelowHome, std::string* out)
{
    std::string home;
    if (!HomeFolder(&home))
        return false;
    if (UserDirEntry(key, home, out))
        return true;
    if (fallbackBelowHome)
        *out = (home == "/" ? "" : home) + "/" + fallbackBelowHome;
    else
        *out = home;
    return true;
}

} // namespace

bool knownFolderPath(KnownFolder folder, std::string* out)
{
    if (!out)
        return false;
    switch (folder) {
    case KnownFolder::Home:
        return HomeFolder(out);
    case KnownFolder::Desktop:
        return UserFolder("XDG_DESKTOP_DIR", "Desktop", out);
    case KnownFolder::Documents:
        return UserFolder("XDG_DOCUMENTS_DIR", nullptr, out);
    case KnownFolder::Pictures:
        return UserFolder("XDG_PICTURES_DIR", nullptr, out);
    case KnownFolder::Music:
        return UserFolder("XDG_MUSIC_DIR", nullptr, out);
    case KnownFolder::Videos:
        return UserFolder("XDG_VIDEOS_DIR", nullptr, out);
    case KnownFolder::Templates:
        return UserFolder("XDG_TEMPLATES_DIR", nullptr, out);
    case KnownFolder::Config:
        return BaseFolder("XDG_CONFIG_HOME", ".config", out);
    case KnownFolder::Data:
        return BaseFolder("XDG_DATA_HOME", ".local/share", out);
    case KnownFolder::Cache:
        return BaseFolder("XDG_CACHE_HOME", ".cache", out);
    }
    return false;
}

} // namespace platform
