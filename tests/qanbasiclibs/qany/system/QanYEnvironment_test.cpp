#include "qanbasiclibs/qany/system/QanYEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/SystemInfo.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const char* command)
{
    std::string out;
    if (FILE* p = popen(command, "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

TEST(QanYEnvironmentNetInfo, SettersCheckKindAndFamily)
{
    QanYEnvironment_NetInfo info;
    EXPECT_EQ(info.GetHardwareAddressKind(), 0);
    EXPECT_EQ(info.GetHardwareAddress(), nullptr);
    EXPECT_STREQ(info.GetHardwareAddressText(), "");
    EXPECT_EQ(info.GetAddress(), nullptr);
    EXPECT_STREQ(info.GetName(), "");

    const uint8_t mac[6] = {0x02, 0xFC, 0x0A, 0xB0, 0x00, 0x9F};
    EXPECT_FALSE(info.SetHardwareAddress(2, mac));
    EXPECT_FALSE(info.SetHardwareAddress(1, nullptr));
    EXPECT_EQ(info.GetHardwareAddressKind(), 0);
    EXPECT_TRUE(info.SetHardwareAddress(1, mac));
    EXPECT_EQ(info.GetHardwareAddressKind(), 1);
    EXPECT_EQ(std::memcmp(info.GetHardwareAddress(), mac, 6), 0);
    EXPECT_STREQ(info.GetHardwareAddressText(), "02-fc-0a-b0-00-9f");

    const uint8_t ip[4] = {192, 168, 1, 20};
    EXPECT_FALSE(info.SetAddress(23, ip));
    EXPECT_EQ(info.GetAddressFamily(), 0);
    EXPECT_STREQ(info.GetAddressText(), "");
    EXPECT_TRUE(info.SetAddress(2, ip));
    EXPECT_STREQ(info.GetAddressText(), "192.168.1.20");
    info.SetName("host");

    QanYEnvironment_NetInfo copy(info);
    QanYEnvironment_NetInfo assigned;
    assigned = info;
    for (const QanYEnvironment_NetInfo* c : {&copy, &assigned}) {
        EXPECT_STREQ(c->GetHardwareAddressText(), "02-fc-0a-b0-00-9f");
        EXPECT_NE(c->GetHardwareAddress(), info.GetHardwareAddress()); // its own bytes
        EXPECT_EQ(std::memcmp(c->GetAddress(), ip, 4), 0);
        EXPECT_STREQ(c->GetName(), "host");
    }
}

TEST(QanYEnvironment, ProcessorTexts)
{
    struct Case {
        uint32_t architecture, level, revision;
        const char* text;
    };
    const Case cases[] = {
        {9, 25, 0x0101, "Unknown Processor Archtecture 9 Level 25, Revision 257"},
        {12, 0, 0, "Unknown Processor Archtecture 12 Level 0, Revision 0"},
        {0, 3, 0x0403, "i386 - 0403"},
        {0, 4, 0x0A1B, "i486 - 0A1B"},
        {0, 6, 0x0F02, "Intel x86 Level 6 Model 15 Stepping 2"},
        {1, 4, 7, "MIPS R4000 Revision 7"},
        {1, 5, 7, "MIPS Unknown Model 5 Revision 7"},
        {2, 21164, 0x0203, "ALPHA Model 21164+2, Pass 3"},
        {2, 21000, 0x0203, "ALPHA Unknown Model 21000+2, Pass 3"},
        {3, 9, 0x0102, "PPC 604+ 1.2"},
        {3, 20, 0x0300, "PPC 620 3.0"},
        {3, 7, 0x0102, "PPC Unknown Model 7 1.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanYEnvironment::ProcessorText(c.architecture, c.level, c.revision), c.text);
}

TEST(QanYEnvironment, KernelReleaseNumbers)
{
    struct Case {
        const char* release;
        uint32_t major, minor, patch;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},    {"6.18.44-fc-v2836", 6, 18, 44}, {"5.15", 5, 15, 0},
        {"4.19.0+", 4, 19, 0},          {"", 0, 0, 0},                   {"abc", 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t a = 9, b = 9, d = 9;
        platform::parseKernelRelease(c.release, &a, &b, &d);
        EXPECT_EQ(a, c.major) << c.release;
        EXPECT_EQ(b, c.minor) << c.release;
        EXPECT_EQ(d, c.patch) << c.release;
    }
    EXPECT_EQ(platform::osReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian \\\"x\\\" 12\"\n"),
              "Debian \"x\" 12");
    EXPECT_EQ(platform::osReleaseName("NAME=Alpine\n"), "Alpine");
    EXPECT_EQ(platform::osReleaseName("ID=x\n"), "");
}

TEST(QanYEnvironment, ThisMachine)
{
    QanYEnvironment env;
    EXPECT_TRUE(env.IsWin32());
    EXPECT_TRUE(env.IsNT());
    EXPECT_FALSE(env.IsWin32s());

    uint32_t major = 0, minor = 0, patch = 0;
    platform::parseKernelRelease(Shell("uname -r"), &major, &minor, &patch);
    EXPECT_EQ(env.GetMajorVersion(), major);
    EXPECT_EQ(env.GetMinorVersion(), minor);
    EXPECT_EQ(std::string(env.GetVersionText()),
              "Version " + std::to_string(major) + "." + std::to_string(minor) + " build " + std::to_string(patch));
    EXPECT_STREQ(env.GetPlusVersion(), "");

    const std::string machine = Shell("uname -m");
    const std::map<std::string, int> architectures = {{"x86_64", 9}, {"aarch64", 12}, {"i686", 0}};
    char arch[8];
    std::snprintf(arch, sizeof arch, "%04x", architectures.count(machine) ? architectures.at(machine) : 0xFFFF);
    char expected[128];
    std::snprintf(expected, sizeof expected, "00000002.%08x.%08x.00000000.00000000.0000.00.00000000.%s.00000000",
                  major, minor, arch);
    EXPECT_STREQ(env.GetVersionId(), expected);

    std::string pretty;
    {
        std::ifstream in("/etc/os-release");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                pretty = line.substr(12);
                if (pretty.size() >= 2 && pretty.front() == '"')
                    pretty = pretty.substr(1, pretty.size() - 2);
            }
        }
    }
    EXPECT_EQ(env.GetOsName(), pretty.empty() ? Shell("uname -s") : pretty);

    // Processor count and, on x86-64, level and revision as the kernel lists them.
    std::ifstream cpuinfo("/proc/cpuinfo");
    int processors = 0;
    std::map<std::string, std::string> first;
    for (std::string line; std::getline(cpuinfo, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        processors += key == "processor";
        if (processors == 1 && !first.count(key))
            first[key] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    }
    EXPECT_EQ(env.GetProcessorCount(), processors);
    if (machine == "x86_64") {
        const int revision = std::stoi(first.at("model")) * 256 + std::stoi(first.at("stepping"));
        EXPECT_EQ(std::string(env.GetProcessorText()), "Unknown Processor Archtecture 9 Level " +
                                                           first.at("cpu family") + ", Revision " +
                                                           std::to_string(revision));
    }

    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kb = 0;
    meminfo >> key >> kb;
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_GT(env.GetTotalPhysMemory(), 0);
    EXPECT_LE(env.GetTotalPhysMemory(), kb * 1024);
}

TEST(QanYEnvironment, AdaptersAndHostAgreeWithSysClassNet)
{
    QanYEnvironment env;
    std::multiset<std::string> macs;
    int interfaces = 0;
    for (const fs::directory_entry& e : fs::directory_iterator("/sys/class/net")) {
        const std::string dir = e.path().string();
        // Loopback has type 772.
        if (ReadFile(dir + "/type") == "772")
            continue;
        ++interfaces;
        if (ReadFile(dir + "/addr_len") == "6") {
            std::string mac = ReadFile(dir + "/address");
            std::replace(mac.begin(), mac.end(), ':', '-');
            macs.insert(mac);
        }
    }
    const std::string host = ReadFile("/proc/sys/kernel/hostname");
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(env.IsHostMerged(), interfaces == 1);
    ASSERT_EQ(env.GetAdapterCount(), interfaces + (interfaces == 1 ? 0 : 1));

    std::multiset<std::string> ours;
    for (int32_t i = 0; i < interfaces; ++i) {
        if (env.GetHardwareAddressKind(i) == 1) {
            ours.insert(env.GetHardwareAddressText(i));
        } else {
            EXPECT_EQ(env.GetHardwareAddress(i), nullptr);
        }
    }
    EXPECT_EQ(ours, macs);

    const int32_t last = env.GetAdapterCount() - 1;
    EXPECT_EQ(std::string(env.m_Adapters.m_Data[last].GetName()), host);
    // The host's address is one of the machine's non-loopback IPv4 addresses,
    // or a loopback one when it has none.
    const std::string all = " " + Shell("hostname -I") + " ";
    const std::regex ipv4(R"(\d+\.\d+\.\d+\.\d+)");
    if (std::regex_search(all, ipv4)) {
        ASSERT_EQ(env.GetAddressFamily(last), 2);
        EXPECT_NE(all.find(std::string(" ") + env.GetAddressText(last) + " "), std::string::npos)
            << env.GetAddressText(last) << " not in" << all;
    } else if (env.GetAddressFamily(last) == 2) {
        EXPECT_EQ(std::string(env.GetAddressText(last)).rfind("127.", 0), 0u);
    }

    // Out-of-range indexes answer nothing instead of reading past the array.
    EXPECT_EQ(env.GetHardwareAddressKind(-1), 0);
    EXPECT_EQ(env.GetHardwareAddress(env.GetAdapterCount()), nullptr);
    EXPECT_STREQ(env.GetHardwareAddressText(1000), "");
    EXPECT_EQ(env.GetAddressFamily(env.GetAdapterCount()), 0);
    EXPECT_STREQ(env.GetAddressText(-5), "");
}

TEST(QanYEnvironment, WithoutAdaptersTheHostHasTheOnlyEntry)
{
    // A network namespace of our own holds only a loopback that is down.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        char report[256] = "unshare";
        if (unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
            QanYEnvironment env;
            std::snprintf(report, sizeof report, "%d %d %d %s", env.GetAdapterCount(), env.IsHostMerged() ? 1 : 0,
                          env.GetAddressFamily(0), env.m_Adapters.m_Data ? env.m_Adapters.m_Data[0].GetName() : "-");
        }
        const ssize_t ignored = write(pipeFds[1], report, std::strlen(report));
        (void)ignored;
        _exit(0);
    }
    close(pipeFds[1]);
    char buffer[256] = {};
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    if (std::string(buffer) == "unshare")
        GTEST_SKIP() << "no network namespace can be made here";
    const std::string expected = "1 0 0 " + ReadFile("/proc/sys/kernel/hostname");
    EXPECT_EQ(std::string(buffer), expected);
}

TEST(QanYEnvironment, ModulePaths)
{
    QanYEnvironment env;
    env.SetModule(nullptr);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(env.GetModulePath(), exe);
    EXPECT_EQ(env.GetModuleFolder(), exe.substr(0, exe.rfind('/') + 1));

    // stdout lives in the C library.
    env.SetModule(stdout);
    const std::string libc = env.GetModulePath();
    EXPECT_NE(libc.find("libc"), std::string::npos) << libc;
    EXPECT_TRUE(fs::exists(libc));
    EXPECT_EQ(env.GetModuleFolder(), libc.substr(0, libc.rfind('/') + 1));

    // An address in no module (the stack) leaves both empty.
    int local = 0;
    env.SetModule(&local);
    EXPECT_STREQ(env.GetModulePath(), "");
    EXPECT_STREQ(env.GetModuleFolder(), "");
}

} // namespace
