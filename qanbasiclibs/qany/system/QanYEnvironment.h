#pragma once
// A description of the machine collected at construction: system family,
// version and name, a compact version identifier, the processor, the physical
// memory, the network adapters' hardware and IP addresses, and optionally the
// path of a loaded module. Everything is narrow text or plain numbers owned by
// the object.
//
// On Linux the system counts as the modern ("NT") family with platform id 2;
// the version is the kernel's major.minor.patch, the system name the
// distribution's, and service packs, suites and product kinds stay 0.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"

// One network adapter, or the entry that holds the host.
class QanYEnvironment_NetInfo {
public:
    static constexpr int32_t kKindEthernet = 1; // six-byte hardware address
    static constexpr int32_t kFamilyIPv4 = 2;

    QanYEnvironment_NetInfo() = default;
    QanYEnvironment_NetInfo(const QanYEnvironment_NetInfo&) = default;
    QanYEnvironment_NetInfo& operator=(const QanYEnvironment_NetInfo&) = default;
    ~QanYEnvironment_NetInfo() = default;

    // False, changing nothing, unless kind is kKindEthernet and bytes is given.
    bool SetHardwareAddress(int32_t kind, const uint8_t* bytes);
    void SetName(const char* name);
    // False, changing nothing, unless family is kFamilyIPv4 and bytes (network
    // order) is given.
    bool SetAddress(int32_t family, const uint8_t* bytes);

    int32_t GetHardwareAddressKind() const { return m_HardwareAddressKind; }
    // Six bytes, or null when none is set.
    const uint8_t* GetHardwareAddress() const { return m_HardwareAddressKind ? m_HardwareAddress : nullptr; }
    // "xx-xx-xx-xx-xx-xx", lower-case hex; empty when none is set.
    const char* GetHardwareAddressText() const { return m_HardwareAddressText.c_str(); }
    const char* GetName() const { return m_Name.c_str(); }
    int32_t GetAddressFamily() const { return m_AddressFamily; }
    // Four bytes, network order, or null when none is set.
    const uint8_t* GetAddress() const { return m_AddressFamily ? m_Address : nullptr; }
    // Dotted decimal; empty when none is set.
    const char* GetAddressText() const { return m_AddressText.c_str(); }

    int32_t m_HardwareAddressKind = 0;
    uint8_t m_HardwareAddress[6] = {};
    std::string m_HardwareAddressText;
    std::string m_Name;
    int32_t m_AddressFamily = 0;
    uint8_t m_Address[4] = {};
    std::string m_AddressText;
};

class QanYEnvironment {
public:
    // Collects everything; parts that cannot be read stay 0 or empty.
    QanYEnvironment();
    QanYEnvironment(const QanYEnvironment&) = delete;
    QanYEnvironment& operator=(const QanYEnvironment&) = delete;

    // Module path = the file holding the code at module (null: the program);
    // module folder = its folder with the trailing '/'. Both empty when the file
    // cannot be told.
    void SetModule(const void* module);

    uint32_t GetMajorVersion() const { return m_MajorVersion; }
    uint32_t GetMinorVersion() const { return m_MinorVersion; }
    int32_t GetProcessorCount() const { return m_ProcessorCount; }
    int64_t GetTotalPhysMemory() const { return m_TotalPhysMemory; }
    bool IsWin32s() const { return m_bWin32s; }
    bool IsWin32() const { return m_bWin32; }
    bool IsNT() const { return m_bNT; }
    bool IsHostMerged() const { return m_bHostMerged; }
    const char* GetVersionId() const { return m_VersionId.c_str(); }
    const char* GetOsName() const { return m_OsName.c_str(); }
    const char* GetVersionText() const { return m_VersionText.c_str(); }
    const char* GetPlusVersion() const { return m_PlusVersion.c_str(); }
    const char* GetProcessorText() const { return m_ProcessorText.c_str(); }
    const char* GetModulePath() const { return m_ModulePath.c_str(); }
    const char* GetModuleFolder() const { return m_ModuleFolder.c_str(); }
    int32_t GetAdapterCount() const { return m_AdapterCount; }
    // Per adapter; an index outside 0 .. count - 1 answers 0, null or "".
    int32_t GetHardwareAddressKind(int32_t index) const;
    const uint8_t* GetHardwareAddress(int32_t index) const;
    const char* GetHardwareAddressText(int32_t index) const;
    int32_t GetAddressFamily(int32_t index) const;
    const char* GetAddressText(int32_t index) const;

    // Processor architecture codes of the version identifier.
    static constexpr uint32_t kArchitectureX86 = 0;
    static constexpr uint32_t kArchitectureMips = 1;
    static constexpr uint32_t kArchitectureAlpha = 2;
    static constexpr uint32_t kArchitecturePpc = 3;
    static constexpr uint32_t kArchitectureArm = 5;
    static constexpr uint32_t kArchitectureIa64 = 6;
    static constexpr uint32_t kArchitectureAmd64 = 9;
    static constexpr uint32_t kArchitectureArm64 = 12;
    static constexpr uint32_t kArchitectureUnknown = 0xFFFF;

    // The processor text of an architecture, level and revision.
    static std::string ProcessorText(uint32_t architecture, uint32_t level, uint32_t revision);

    bool m_bWin32s = false;
    bool m_bWin32 = false;
    bool m_bNT = false;
    uint32_t m_PlatformId = 0;
    uint32_t m_MajorVersion = 0;
    uint32_t m_MinorVersion = 0;
    uint32_t m_BuildNumber = 0;
    int32_t m_ServicePackMajor = 0;
    int32_t m_ServicePackMinor = 0;
    uint16_t m_SuiteMask = 0;
    uint8_t m_ProductType = 0;
    uint32_t m_ProductKind = 0;
    int32_t m_ProcessorCount = 0;
    int64_t m_TotalPhysMemory = 0;
    std::string m_VersionId;
    std::string m_OsName;
    std::string m_VersionText;
    std::string m_CsdText;
    std::string m_PlusVersion;
    std::string m_ProcessorText;
    std::string m_ModulePath;
    std::string m_ModuleFolder;
    bool m_bHostMerged = false;
    QanZBuffer<QanYEnvironment_NetInfo> m_Adapters;
    int32_t m_AdapterCount = 0;

private:
    void CollectAdapters();
    const QanYEnvironment_NetInfo* Adapter(int32_t index) const;
};
