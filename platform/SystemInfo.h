#pragma once
// Facts about the running system for the system snapshot: kernel version and
// machine, the distribution's name, network adapters, host name and address,
// and the file a piece of loaded code came from.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct KernelInfo {
    std::string sysname; // "Linux"
    std::string release; // "6.1.0-18-amd64"
    std::string machine; // "x86_64"
    // The leading numbers of the release ("6.1.0-18" gives 6, 1, 0); 0 where missing.
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
};

// False when the kernel cannot be asked.
bool kernelInfo(KernelInfo* out);
// The leading "major.minor.patch" numbers of a release text.
void parseKernelRelease(const std::string& release, uint32_t* major, uint32_t* minor, uint32_t* patch);

// The distribution's name from os-release text: PRETTY_NAME, else NAME, quotes
// and shell escapes removed; empty when neither is there.
std::string osReleaseName(const std::string& text);
// The same from /etc/os-release, else /usr/lib/os-release.
std::string osName();

struct NetworkAdapter {
    std::string name;
    int32_t hardwareAddressLength = 0; // bytes in hardwareAddress
    uint8_t hardwareAddress[8] = {};
};

// The network interfaces other than loopback, in the system's order.
std::vector<NetworkAdapter> networkAdapters();

// False when the host name cannot be read.
bool hostName(std::string* out);
// The host's IPv4 address (network order): the first address of an interface
// that is up and not loopback, else a loopback address; false when there is none.
bool hostIPv4(uint8_t out[4]);

// The file that holds the code at address: the program for null, else the
// shared object or program the address lies in. False when it cannot be told.
bool modulePath(const void* address, std::string* out);

} // namespace platform
