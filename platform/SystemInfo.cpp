#include "platform/SystemInfo.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

// Value of KEY=value in os-release text, unquoted.
bool OsReleaseValue(const std::string& text, const std::string& key, std::string* value)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
            continue;
        std::string v = line.substr(key.size() + 1);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' '))
            v.pop_back();
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            const bool doubleQuoted = v.front() == '"';
            v = v.substr(1, v.size() - 2);
            if (doubleQuoted) {
                // Shell escapes inside double quotes: \" \\ \$ \`
                std::string out;
                for (size_t i = 0; i < v.size(); ++i) {
                    if (v[i] == '\\' && i + 1 < v.size() && std::strchr("\"\\$`", v[i + 1]))
                        ++i;
                    out += v[i];
                }
                v = out;
            }
        }
        *value = v;
        return true;
    }
    return false;
}

std::string ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

void parseKernelRelease(const std::string& release, uint32_t* major, uint32_t* minor, uint32_t* patch)
{
    uint32_t* parts[3] = {major, minor, patch};
    for (uint32_t* p : parts)
        *p = 0;
    const char* s = release.data();
    const char* end = s + release.size();
    for (int i = 0; i < 3 && s < end; ++i) {
        auto [next, ec] = std::from_chars(s, end, *parts[i]);
        if (ec != std::errc())
            break;
        if (next >= end || *next != '.')
            break;
        s = next + 1;
    }
}

bool kernelInfo(KernelInfo* out)
{
    utsname u{};
    if (uname(&u) != 0)
        return false;
    out->sysname = u.sysname;
    out->release = u.release;
    out->machine = u.machine;
    parseKernelRelease(out->release, &out->major, &out->minor, &out->patch);
    return true;
}

std::string osReleaseName(const std::string& text)
{
    std::string name;
    if (OsReleaseValue(text, "PRETTY_NAME", &name) && !name.empty())
        return name;
    if (OsReleaseValue(text, "NAME", &name))
        return name;
    return std::string();
}

std::string osName()
{
    std::string text = ReadAll("/etc/os-release");
    if (text.empty())
        text = ReadAll("/usr/lib/os-release");
    return osReleaseName(text);
}

std::vector<NetworkAdapter> networkAdapters()
{
    std::vector<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        NetworkAdapter adapter;
        adapter.name = a->ifa_name ? a->ifa_name : "";
        sockaddr_ll ll{};
        std::memcpy(&ll, a->ifa_addr, sizeof ll);
        const int32_t length = ll.sll_halen;
        if (length > 0 && length <= static_cast<int32_t>(sizeof adapter.hardwareAddress)) {
            adapter.hardwareAddressLength = length;
            std::memcpy(adapter.hardwareAddress, ll.sll_addr, static_cast<size_t>(length));
        }
        adapters.push_back(adapter);
    }
    freeifaddrs(list);
    return adapters;
}

bool hostName(std::string* out)
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return false;
    *out = name;
    return true;
}

bool hostIPv4(uint8_t out[4])
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false, loopback = false;
    uint8_t loop[4] = {};
    for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP))
            continue;
        sockaddr_in in{};
        std::memcpy(&in, a->ifa_addr, sizeof in);
        if (a->ifa_flags & IFF_LOOPBACK) {
            if (!loopback)
                std::memcpy(loop, &in.sin_addr.s_addr, 4);
            loopback = true;
        } else {
            std::memcpy(out, &in.sin_addr.s_addr, 4);
            found = true;
        }
    }
    freeifaddrs(list);
    if (!found && loopback)
        std::memcpy(out, loop, 4);
    return found || loopback;
}

bool modulePath(const void* address, std::string* out)
{
    if (address) {
        Dl_info info{};
        if (dladdr(address, &info) == 0)
            return false;
        // The program itself goes without a name, or by the name it was started
        // with; /proc gives its full path.
        if (info.dli_fname && info.dli_fname[0] == '/') {
            *out = info.dli_fname;
            return true;
        }
    }
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size())
        return false;
    path.resize(static_cast<size_t>(n));
    *out = path;
    return true;
}

} // namespace platform
