#include "qanbasiclibs/qany/system/QanYEnvironment.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Cpu.h"
#include "platform/MemoryStatus.h"
#include "platform/SystemInfo.h"
#include "qanbasiclibs/qany/system/QanYCpu.h"

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

struct MachineName {
    const char* prefix;
    bool exact;
    uint32_t architecture;
};
// uname's machine names; the first match decides.
constexpr MachineName kMachines[] = {
    {"x86_64", true, QanYEnvironment::kArchitectureAmd64},  {"amd64", true, QanYEnvironment::kArchitectureAmd64},
    {"i386", true, QanYEnvironment::kArchitectureX86},      {"i486", true, QanYEnvironment::kArchitectureX86},
    {"i586", true, QanYEnvironment::kArchitectureX86},      {"i686", true, QanYEnvironment::kArchitectureX86},
    {"aarch64", false, QanYEnvironment::kArchitectureArm64}, {"arm64", false, QanYEnvironment::kArchitectureArm64},
    {"arm", false, QanYEnvironment::kArchitectureArm},      {"ia64", true, QanYEnvironment::kArchitectureIa64},
    {"mips", false, QanYEnvironment::kArchitectureMips},    {"alpha", true, QanYEnvironment::kArchitectureAlpha},
    {"ppc", false, QanYEnvironment::kArchitecturePpc},
};

uint32_t Architecture(const std::string& machine)
{
    for (const MachineName& m : kMachines) {
        if (m.exact ? machine == m.prefix : machine.rfind(m.prefix, 0) == 0)
            return m.architecture;
    }
    return QanYEnvironment::kArchitectureUnknown;
}

// Processor level (the family) and revision (model in the high byte, stepping
// in the low byte) from the identification signature, as the kernel counts them.
void LevelAndRevision(uint32_t* level, uint32_t* revision)
{
    *level = 0;
    *revision = 0;
    platform::CpuIdRegs r;
    if (!platform::cpuId(1, 0, &r))
        return;
    const uint32_t sig = QanYCpu::GetSignature();
    const uint32_t baseFamily = (sig >> 8) & 0xF;
    const uint32_t family = baseFamily == 0xF ? baseFamily + ((sig >> 20) & 0xFF) : baseFamily;
    uint32_t model = (sig >> 4) & 0xF;
    if (family >= 6)
        model |= ((sig >> 16) & 0xF) << 4;
    *level = family;
    *revision = (model << 8) | (sig & 0xF);
}

} // namespace

bool QanYEnvironment_NetInfo::SetHardwareAddress(int32_t kind, const uint8_t* bytes)
{
    if (kind != kKindEthernet || !bytes)
        return false;
    m_HardwareAddressKind = kind;
    std::memcpy(m_HardwareAddress, bytes, sizeof m_HardwareAddress);
    m_HardwareAddressText = Format("%02x-%02x-%02x-%02x-%02x-%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                                   bytes[4], bytes[5]);
    return true;
}

void QanYEnvironment_NetInfo::SetName(const char* name)
{
    m_Name = name ? name : "";
}

bool QanYEnvironment_NetInfo::SetAddress(int32_t family, const uint8_t* bytes)
{
    if (family != kFamilyIPv4 || !bytes)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, bytes, text, sizeof text))
        return false;
    m_AddressFamily = family;
    std::memcpy(m_Address, bytes, sizeof m_Address);
    m_AddressText = text;
    return true;
}

std::string QanYEnvironment::ProcessorText(uint32_t architecture, uint32_t level, uint32_t revision)
{
    const uint32_t high = (revision >> 8) & 0xFF, low = revision & 0xFF;
    switch (architecture) {
    case kArchitectureX86:
        if (level == 3)
            return Format("i386 - %04X", revision);
        if (level == 4)
            return Format("i486 - %04X", revision);
        return Format("Intel x86 Level %u Model %u Stepping %u", level, high, low);
    case kArchitectureMips:
        if (level == 4)
            return Format("MIPS R4000 Revision %u", revision);
        return Format("MIPS Unknown Model %u Revision %u", level, revision);
    case kArchitectureAlpha:
        if (level == 21064 || level == 21066 || level == 21164)
            return Format("ALPHA Model %u+%u, Pass %u", level, high, low);
        return Format("ALPHA Unknown Model %u+%u, Pass %u", level, high, low);
    case kArchitecturePpc: {
        struct Model {
            uint32_t level;
            const char* name;
        };
        static constexpr Model kModels[] = {{1, "601"}, {3, "603"}, {4, "604"}, {6, "603+"}, {9, "604+"}, {20, "620"}};
        for (const Model& m : kModels) {
            if (m.level == level)
                return Format("PPC %s %u.%u", m.name, high, low);
        }
        return Format("PPC Unknown Model %u %u.%u", level, high, low);
    }
    default:
        return Format("Unknown Processor Archtecture %u Level %u, Revision %u", architecture, level, revision);
    }
}

QanYEnvironment::QanYEnvironment()
{
    platform::KernelInfo kernel;
    if (!platform::kernelInfo(&kernel)) {
        m_VersionId = "Error";
    } else {
        // The modern family: platform id 2 sets both family flags.
        m_PlatformId = 2;
        m_bWin32 = true;
        m_bNT = true;
        m_MajorVersion = kernel.major;
        m_MinorVersion = kernel.minor;
        m_BuildNumber = kernel.patch;
        const uint32_t architecture = Architecture(kernel.machine);
        const uint32_t metric = 0;
        m_VersionId = Format("%08x.%08x.%08x.%08x.%08x.%04x.%02x.%08x.%04x.%08x", m_PlatformId, m_MajorVersion,
                             m_MinorVersion, static_cast<uint32_t>(m_ServicePackMajor),
                             static_cast<uint32_t>(m_ServicePackMinor), static_cast<uint32_t>(m_SuiteMask),
                             static_cast<uint32_t>(m_ProductType), m_ProductKind, architecture, metric);

        m_OsName = platform::osName();
        if (m_OsName.empty())
            m_OsName = kernel.sysname;
        m_VersionText = Format("Version %u.%u build %u", m_MajorVersion, m_MinorVersion, m_BuildNumber);
        if (!m_CsdText.empty())
            m_VersionText += " " + m_CsdText;

        uint32_t level = 0, revision = 0;
        if (architecture == kArchitectureX86 || architecture == kArchitectureAmd64)
            LevelAndRevision(&level, &revision);
        m_ProcessorText = ProcessorText(architecture, level, revision);
    }
    m_ProcessorCount = platform::onlineProcessorCount();
    platform::MemoryStatus status;
    if (platform::memoryStatus(&status))
        m_TotalPhysMemory = static_cast<int64_t>(std::min<uint64_t>(status.totalPhys, INT64_MAX));
    CollectAdapters();
}

void QanYEnvironment::CollectAdapters()
{
    const std::vector<platform::NetworkAdapter> adapters = platform::networkAdapters();
    const int32_t count = static_cast<int32_t>(std::min<size_t>(adapters.size(), INT32_MAX - 1));
    std::string host;
    const bool haveHost = platform::hostName(&host);
    // The host shares the only adapter's entry, else it gets one after the adapters.
    const bool merge = haveHost && count == 1;
    const int32_t entries = count + (haveHost && !merge ? 1 : 0);
    if (entries == 0 || !m_Adapters.Alloc(entries, true))
        return;
    m_AdapterCount = entries;
    for (int32_t i = 0; i < count; ++i) {
        if (adapters[i].hardwareAddressLength == 6)
            m_Adapters.m_Data[i].SetHardwareAddress(QanYEnvironment_NetInfo::kKindEthernet, adapters[i].hardwareAddress);
    }
    if (!haveHost)
        return;
    m_bHostMerged = merge;
    QanYEnvironment_NetInfo& entry = m_Adapters.m_Data[entries - 1];
    entry.SetName(host.c_str());
    uint8_t address[4];
    if (platform::hostIPv4(address))
        entry.SetAddress(QanYEnvironment_NetInfo::kFamilyIPv4, address);
}

void QanYEnvironment::SetModule(const void* module)
{
    std::string path;
    if (!platform::modulePath(module, &path)) {
        m_ModulePath.clear();
        m_ModuleFolder.clear();
        return;
    }
    m_ModulePath = path;
    const size_t slash = path.rfind('/');
    m_ModuleFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const QanYEnvironment_NetInfo* QanYEnvironment::Adapter(int32_t index) const
{
    if (index < 0 || index >= m_AdapterCount || !m_Adapters.m_Data)
        return nullptr;
    return &m_Adapters.m_Data[index];
}

int32_t QanYEnvironment::GetHardwareAddressKind(int32_t index) const
{
    const QanYEnvironment_NetInfo* a = Adapter(index);
    return a ? a->GetHardwareAddressKind() : 0;
}

const uint8_t* QanYEnvironment::GetHardwareAddress(int32_t index) const
{
    const QanYEnvironment_NetInfo* a = Adapter(index);
    return a ? a->GetHardwareAddress() : nullptr;
}

const char* QanYEnvironment::GetHardwareAddressText(int32_t index) const
{
    const QanYEnvironment_NetInfo* a = Adapter(index);
    return a ? a->GetHardwareAddressText() : "";
}

int32_t QanYEnvironment::GetAddressFamily(int32_t index) const
{
    const QanYEnvironment_NetInfo* a = Adapter(index);
    return a ? a->GetAddressFamily() : 0;
}

const char* QanYEnvironment::GetAddressText(int32_t index) const
{
    const QanYEnvironment_NetInfo* a = Adapter(index);
    return a ? a->GetAddressText() : "";
}
