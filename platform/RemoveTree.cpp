#include "platform/RemoveTree.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The path without doubled and trailing '/'; empty when it has a "." or ".."
// component.
std::string Normalised(const char* path)
{
    std::string out;
    const char* p = path;
    while (*p) {
        while (*p == '/')
            ++p;
        const char* end = p;
        while (*end && *end != '/')
            ++end;
        if (end == p)
            break;
        const std::string component(p, static_cast<size_t>(end - p));
        if (component == "." || component == "..")
            return std::string();
        out += '/';
        out += component;
        p = end;
    }
    return out.empty() ? std::string("/") : out;
}

// True when tree is the folder or one of its ancestors.
bool Covers(const std::string& tree, const std::string& folder)
{
    if (tree == "/" || tree == folder)
        return true;
    return folder.size() > tree.size() && folder.compare(0, tree.size(), tree) == 0 && folder[tree.size()] == '/';
}

std::string Resolved(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

// The user's home folders: $HOME and the password database's entry.
std::vector<std::string> HomeFolders()
{
    std::vector<std::string> homes;
    const char* env = std::getenv("HOME");
    if (env && env[0] == '/')
        homes.push_back(env);
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        homes.push_back(found->pw_dir);
    return homes;
}

// Removes every entry of the open folder; true when all went. The descriptor
// stays open.
bool RemoveContentsAt(int folder)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);

    bool all = true;
    for (const std::string& name : names) {
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        // A folder: opened without following a link, emptied, then removed. A
        // name that turned into a link or file meanwhile is unlinked as such.
        const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            if ((errno == ENOTDIR || errno == ELOOP) && ::unlinkat(folder, name.c_str(), 0) == 0)
                continue;
            all = false;
            continue;
        }
        const bool emptied = RemoveContentsAt(child);
        ::close(child);
        if (!emptied || (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT))
            all = false;
    }
    return all;
}

} // namespace

bool isProtectedFolder(const char* path)
{
    if (!path || path[0] != '/')
        return true;
    const std::string normal = Normalised(path);
    if (normal.empty() || normal == "/")
        return true;
    const std::string real = Resolved(normal);
    if (real == "/")
        return true;
    for (const std::string& home : HomeFolders()) {
        const std::string homeNormal = Normalised(home.c_str());
        if (homeNormal.empty() || Covers(normal, homeNormal))
            return true;
        const std::string homeReal = Resolved(homeNormal);
        if (!real.empty() && !homeReal.empty() && Covers(real, homeReal))
            return true;
    }
    return false;
}

bool removeTree(const char* path)
{
    if (isProtectedFolder(path))
        return false;
    struct stat st;
    if (::lstat(path, &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path) == 0 || errno == ENOENT;
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool emptied = RemoveContentsAt(folder);
    ::close(folder);
    return emptied && (::rmdir(path) == 0 || errno == ENOENT);
}

bool removeTreeContents(const char* path)
{
    if (isProtectedFolder(path))
        return false;
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool emptied = RemoveContentsAt(folder);
    ::close(folder);
    return emptied;
}

} // namespace platform
