#pragma once
// Fixtures for tests that work on real file trees: a temporary folder, small
// file helpers, scoped environment variables, and checks run in a child process
// with its own user and mount namespaces, where it may mount a tmpfs (also a
// read-only one) without privileges.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace filetree {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/qantreeXXXXXX";
        const char* made = mkdtemp(tmpl);
        m_Path = made ? made : "";
    }
    ~TempDir()
    {
        if (!m_Path.empty()) {
            // Read-only folders inside would stop the removal.
            std::system(("chmod -R u+rwx '" + m_Path + "' 2>/dev/null; rm -rf '" + m_Path + "'").c_str());
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline bool WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How many names the folder holds, hidden ones included.
inline int CountEntries(const std::string& folder)
{
    int n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        ::closedir(d);
    }
    return n;
}

inline bool MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0;
}

// Sets or removes an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_Had = old != nullptr;
        if (old)
            m_Old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_Had)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};

// Sets the time zone of the C library for one scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_Had = old != nullptr;
        if (old)
            m_Old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_Had)
            setenv("TZ", m_Old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_Old;
    bool m_Had = false;
};

inline bool WriteProc(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// What RunInMountNamespace answers when the namespaces cannot be had: the system
// offers none, or the process runs threads of its own (ThreadSanitizer's
// runtime does), which a new user namespace does not admit.
constexpr int kNoNamespaces = -1;
constexpr const char* kNoNamespacesReason = "no user and mount namespaces for this process";

// Runs check in a child process with its own user and mount namespaces (the
// caller's ids mapped to root inside) and answers its result (keep it within
// 0..199), kNoNamespaces when they cannot be had, or -2 when the child died.
inline int RunInMountNamespace(const std::function<int()>& check)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return kNoNamespaces;
    if (pid == 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            _exit(200);
        WriteProc("/proc/self/setgroups", "deny");
        if (!WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            _exit(200);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(200);
        _exit(check());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return -2;
    const int code = WEXITSTATUS(status);
    return code == 200 ? kNoNamespaces : code;
}

// Inside RunInMountNamespace: a fresh tmpfs at the folder, read-only when asked.
inline bool MountTmpfs(const std::string& at, bool readOnly)
{
    return ::mount("none", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=4m") == 0;
}

// Inside RunInMountNamespace: the mount at the folder becomes read-only.
inline bool RemountReadOnly(const std::string& at)
{
    return ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

} // namespace filetree
