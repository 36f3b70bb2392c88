#include "qanbasiclibs/qany/system/QanYCpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Cpu.h"

namespace {

// ---- A processor made of register values ---------------------------------

struct FakeCpu {
    const char* vendor;
    uint32_t signature;
    uint32_t ebx1, ecx1, edx1;
    uint32_t extEcx, extEdx;
    uint64_t xcr0;
};
FakeCpu g_Fake;

bool FakeCpuId(uint32_t leaf, uint32_t, platform::CpuIdRegs* out)
{
    switch (leaf) {
    case 0:
        out->eax = 1;
        std::memcpy(&out->ebx, g_Fake.vendor, 4);
        std::memcpy(&out->edx, g_Fake.vendor + 4, 4);
        std::memcpy(&out->ecx, g_Fake.vendor + 8, 4);
        return true;
    case 1:
        *out = platform::CpuIdRegs{g_Fake.signature, g_Fake.ebx1, g_Fake.ecx1, g_Fake.edx1};
        return true;
    case 0x80000000u:
        out->eax = 0x80000001u;
        return true;
    case 0x80000001u:
        out->ecx = g_Fake.extEcx;
        out->edx = g_Fake.extEdx;
        return true;
    default:
        return false;
    }
}

uint64_t FakeXcr0()
{
    return g_Fake.xcr0;
}

// Signature from processor type, family and model (extended fields as given).
constexpr uint32_t Sig(uint32_t type, uint32_t family, uint32_t model, uint32_t extFamily = 0, uint32_t extModel = 0)
{
    return (extFamily << 20) | (extModel << 16) | (type << 12) | (family << 8) | (model << 4) | 3;
}

// Leaf 1 bits.
constexpr uint32_t kEdxFpu = 1u << 0, kEdxCx8 = 1u << 8, kEdxCmov = 1u << 15, kEdxMmx = 1u << 23,
                   kEdxSse = 1u << 25, kEdxSse2 = 1u << 26, kEdxSs = 1u << 27, kEdxHt = 1u << 28;
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxSse41 = 1u << 19, kEcxSse42 = 1u << 20,
                   kEcxOsXsave = 1u << 27, kEcxAvx = 1u << 28;
constexpr uint32_t kModernEdx = kEdxFpu | kEdxCx8 | kEdxCmov | kEdxMmx | kEdxSse | kEdxSse2 | kEdxHt;
constexpr uint32_t kModernEcx = kEcxSse3 | kEcxSsse3 | kEcxSse41 | kEcxSse42 | kEcxOsXsave | kEcxAvx;
constexpr uint32_t kModernWord = QanYCpu::kInfoRead | QanYCpu::kFpu | QanYCpu::kCmpXchg8B | QanYCpu::kCmov |
                                 QanYCpu::kMmx | QanYCpu::kSse | QanYCpu::kSse2 | QanYCpu::kHyperThreading |
                                 QanYCpu::kSse3 | QanYCpu::kSsse3 | QanYCpu::kSse41 | QanYCpu::kSse42;
constexpr uint32_t kExt3DNow = 1u << 31, kExtSse4A = 1u << 6;

class QanYCpuFake : public testing::Test {
protected:
    void SetUp() override { platform::setCpuIdSource(FakeCpuId, FakeXcr0); }
    void TearDown() override
    {
        platform::setCpuIdSource(nullptr, nullptr);
        QanYCpu::Refresh();
    }
};

TEST_F(QanYCpuFake, ClassifiesByVendorTable)
{
    struct Case {
        const char* name;
        FakeCpu cpu;
        int32_t type;
        uint32_t word;
    };
    const uint32_t intel = QanYCpu::kVendorIntel, amd = QanYCpu::kVendorAmd;
    const Case cases[] = {
        {"Core: family 6, model outside the table, AVX enabled by the system",
         {"GenuineIntel", Sig(0, 6, 0xE, 0, 9), 0, kModernEcx, kModernEdx, 0, 0, 0x7}, 13,
         4 | kModernWord | QanYCpu::kAvx | intel},
        {"AVX offered but its state not saved", {"GenuineIntel", Sig(0, 6, 0xE, 0, 9), 0, kModernEcx, kModernEdx, 0, 0, 0x3},
         13, 4 | kModernWord | intel},
        {"AVX offered without OSXSAVE",
         {"GenuineIntel", Sig(0, 6, 0xE, 0, 9), 0, kModernEcx & ~kEcxOsXsave, kModernEdx, 0, 0, 0x7}, 13,
         4 | kModernWord | intel},
        {"Pentium III", {"GenuineIntel", Sig(0, 6, 7), 0, 0, kEdxFpu | kEdxMmx | kEdxSse, 0, 0, 0}, 20,
         4 | QanYCpu::kInfoRead | QanYCpu::kFpu | QanYCpu::kMmx | QanYCpu::kSse | intel},
        {"Pentium OverDrive for Intel486", {"GenuineIntel", Sig(1, 5, 3), 0, 0, 0, 0, 0, 0}, 10, 3 | 0x100 | intel},
        {"Intel 486 of an unnamed model", {"GenuineIntel", Sig(0, 4, 2), 0, 0, 0, 0, 0, 0}, 0, 2 | 0x100 | intel},
        {"Intel base family 15", {"GenuineIntel", Sig(0, 15, 2), 0, 0, kEdxSse2 | kEdxSs, 0, 0, 0},
         QanYCpu::kTypeUnknown, 15 | 0x100 | QanYCpu::kSse2 | QanYCpu::kSelfSnoop | intel},
        {"Intel family 3", {"GenuineIntel", Sig(0, 3, 0), 0, 0, 0, 0, 0, 0}, QanYCpu::kTypeUnknown, 0 | 0x100 | intel},
        {"AMD K6-2 with 3DNow!", {"AuthenticAMD", Sig(0, 5, 8), 0, 0, kEdxMmx, 0, kExt3DNow, 0}, 104,
         0x60 | 0x100 | QanYCpu::kMmx | QanYCpu::k3DNow | amd},
        {"AMD 486 of any model", {"AuthenticAMD", Sig(0, 4, 0xE), 0, 0, 0, 0, 0, 0}, 96, 0x40 | 0x100 | amd},
        {"AMD Athlon model 2", {"AuthenticAMD", Sig(0, 6, 2), 0, 0, 0, 0, 0, 0}, 106, 0xA0 | 0x100 | amd},
        // AVX in bit 15 keeps the vendor field 2, not 3.
        {"AMD base family 15 with SSE4A and AVX", {"AuthenticAMD", Sig(0, 15, 1, 8, 3), 0, kModernEcx, kModernEdx, kExtSse4A, 0, 0x7},
         QanYCpu::kTypeUnknown, 15 | kModernWord | QanYCpu::kSse4A | QanYCpu::kAvx | amd},
        {"Cyrix 6x86MX", {"CyrixInstead", Sig(0, 6, 0), 0, 0, 0, 0, 0, 0}, 51, 0x30 | 0x100 | QanYCpu::kVendorCyrix},
        {"Cyrix family 6 unnamed", {"CyrixInstead", Sig(0, 6, 2), 0, 0, 0, 0, 0, 0}, 54, 0x30 | 0x100 | QanYCpu::kVendorCyrix},
        {"Cyrix family 4 unnamed", {"CyrixInstead", Sig(0, 4, 9), 0, 0, 0, 0, 0, 0}, 48, 0x10 | 0x100 | QanYCpu::kVendorCyrix},
        {"WinChip 2", {"CentaurHauls", Sig(0, 5, 8), 0, 0, 0, 0, 0, 0}, 145, 0x70 | 0x100 | QanYCpu::kVendorCentaur},
        {"Centaur family 6", {"CentaurHauls", Sig(0, 6, 9), 0, 0, 0, 0, 0, 0}, QanYCpu::kTypeUnknown,
         15 | 0x100 | QanYCpu::kVendorCentaur},
        {"Rise mP6", {"RiseRiseRise", Sig(0, 5, 0), 0, 0, 0, 0, 0, 0}, 192, 0x90 | 0x100 | QanYCpu::kVendorRise},
        // Second-vendor bits are not read for another vendor.
        {"unknown vendor", {"HygonGenuine", Sig(0, 15, 0, 8), 0, 0, kEdxSse2, kExtSse4A, kExt3DNow, 0},
         QanYCpu::kTypeUnknown, 0x100 | QanYCpu::kSse2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Fake = c.cpu;
        QanYCpu::Classification result;
        EXPECT_EQ(QanYCpu::Classify(&result), c.word);
        EXPECT_EQ(result.word, c.word);
        EXPECT_EQ(result.type, c.type);
        EXPECT_EQ(QanYCpu::GetFeatureFlags(), c.word);
        EXPECT_EQ(QanYCpu::GetProcessorType(), c.type);
        EXPECT_EQ(QanYCpu::GetVendor(), c.word & QanYCpu::kVendorMask);
        // The second vendor's bits come only from Classify.
        EXPECT_EQ(QanYCpu::ReadFeatures() & (QanYCpu::k3DNow | QanYCpu::kSse4A), 0u);
    }
}

TEST_F(QanYCpuFake, CacheOverrideAndRefresh)
{
    g_Fake = {"GenuineIntel", Sig(0, 6, 7), 0, 0, kEdxSse, 0, 0, 0};
    const uint32_t real = QanYCpu::Refresh();
    QanYCpu::SetFeatureFlags(0x12345);
    EXPECT_EQ(QanYCpu::GetFeatureFlags(), 0x12345u);
    EXPECT_EQ(QanYCpu::GetFeatureFlags(), 0x12345u);
    EXPECT_EQ(QanYCpu::Refresh(), real);
    EXPECT_EQ(QanYCpu::GetFeatureFlags(), real);
}

TEST_F(QanYCpuFake, SingleBitQueriesReadTheFeaturesAfresh)
{
    struct Case {
        const char* name;
        int32_t (*detect)(int32_t*);
        uint32_t ecx1, edx1, extEcx;
        uint64_t xcr0;
        int32_t expected;
    };
    const Case cases[] = {
        {"SSE2", QanYCpu::DetectSSE2, 0, kEdxSse2, 0, 0, 1},
        {"SSE2 absent", QanYCpu::DetectSSE2, ~0u, ~kEdxSse2, 0, 0, 0},
        {"SSE3", QanYCpu::DetectSSE3, kEcxSse3, 0, 0, 0, 1},
        {"SSSE3", QanYCpu::DetectSSSE3, kEcxSsse3, 0, 0, 0, 1},
        {"SSE4.1", QanYCpu::DetectSSE41, kEcxSse41, 0, 0, 0, 1},
        {"SSE4.2", QanYCpu::DetectSSE42, kEcxSse42, 0, 0, 0, 1},
        {"SSE4.2 absent", QanYCpu::DetectSSE42, kEcxSse41, 0, 0, 0, 0},
        {"AVX", QanYCpu::DetectAVX, kEcxAvx | kEcxOsXsave, 0, 0, 0x7, 1},
        {"AVX without system support", QanYCpu::DetectAVX, kEcxAvx | kEcxOsXsave, 0, 0, 0x1, 0},
        {"SSE4A for any vendor", QanYCpu::DetectSSE4A, 0, 0, kExtSse4A, 0, 1},
        {"bit 25 never", QanYCpu::DetectBit25, ~0u, ~0u, ~0u, 0x7, 0},
        {"reserved never", QanYCpu::DetectReserved, ~0u, ~0u, ~0u, 0x7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Fake = {"GenuineIntel", Sig(0, 6, 0xE), 0, c.ecx1, c.edx1, c.extEcx, 0, c.xcr0};
        int32_t flag = -1;
        EXPECT_EQ(c.detect(&flag), c.expected);
        EXPECT_EQ(flag, c.expected);
        EXPECT_EQ(c.detect(nullptr), c.expected);
    }
}

TEST_F(QanYCpuFake, HyperThreadInfo)
{
    g_Fake = {"GenuineIntel", Sig(0, 6, 0xE), (5u << 24) | (16u << 16), 0, kEdxHt, 0, 0, 0};
    int32_t apic = -1, logical = -1;
    EXPECT_EQ(QanYCpu::GetHyperThreadInfo(&apic, &logical), QanYCpu::kHyperThreading);
    EXPECT_EQ(apic, 5);
    EXPECT_EQ(logical, 16);
    g_Fake.edx1 = 0;
    apic = logical = -1;
    EXPECT_EQ(QanYCpu::GetHyperThreadInfo(&apic, &logical), 0u);
    EXPECT_EQ(apic, -1);
    EXPECT_EQ(logical, -1);
}

TEST(QanYCpu, ProcessorNames)
{
    struct Case {
        int32_t type;
        const char* name;
    };
    const char* fallback = "Sorry, it's impossible to check whose name correctly.";
    const Case cases[] = {
        {0, "Intel 486DX/486SX/487/DX2/DX2 ODP/486SL/SX2/WBE DX2/DX4/DX4 ODP"},
        {5, "Intel 5th generation architecture MPU whose name is unknown by this function"},
        {13, "Intel 6th generation architecture MPU whose name is unknown by this function"},
        {21, "Intel 80386DX/SX/Series"},
        {51, "Cyrix 6x86MX(MII)"},
        {97, "AMD K5  (Model0)"},
        {103, "AMD K6  (Model9)"},
        {104, "AMD K6-2(Model8)"},
        {145, "IDT WinChip2"},
        {22, fallback},
        {192, fallback},
        {QanYCpu::kTypeUnknown, fallback},
    };
    for (const Case& c : cases) {
        char buffer[QanYCpu::kProcessorNameSize];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(QanYCpu::GetProcessorName(c.type, buffer), 1);
        EXPECT_STREQ(buffer, c.name) << c.type;
    }
    EXPECT_EQ(QanYCpu::GetProcessorName(5, nullptr), 0);
    EXPECT_EQ(QanYCpu::IsCpuidAvailable(), 1);
}

// ---- The real processor against the kernel's view ------------------------

struct CpuInfo {
    std::map<std::string, std::string> first; // fields of the first processor
    std::set<std::string> flags;
    int processors = 0;
};

CpuInfo ReadCpuInfo()
{
    CpuInfo info;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        std::string value = colon + 1 < line.size() ? line.substr(colon + 2) : "";
        if (key == "processor")
            ++info.processors;
        if (info.processors == 1 && !info.first.count(key))
            info.first[key] = value;
    }
    std::istringstream flags(info.first["flags"]);
    for (std::string f; flags >> f;)
        info.flags.insert(f);
    return info;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(QanYCpuReal, AgreesWithProcCpuinfo)
{
    const CpuInfo info = ReadCpuInfo();
    ASSERT_GT(info.processors, 0);
    ASSERT_FALSE(info.flags.empty());
    QanYCpu::Refresh();
    QanYCpu::Classification c;
    const uint32_t word = QanYCpu::Classify(&c);

    const std::map<std::string, uint32_t> vendors = {
        {"GenuineIntel", QanYCpu::kVendorIntel}, {"AuthenticAMD", QanYCpu::kVendorAmd},
        {"CyrixInstead", QanYCpu::kVendorCyrix}, {"CentaurHauls", QanYCpu::kVendorCentaur},
        {"RiseRiseRise", QanYCpu::kVendorRise}};
    const std::string vendorId = info.first.at("vendor_id");
    const uint32_t vendor = vendors.count(vendorId) ? vendors.at(vendorId) : 0;
    EXPECT_EQ(QanYCpu::GetVendor(), vendor);
    EXPECT_EQ(word & QanYCpu::kVendorMask, vendor);

    // Family, model and stepping as the kernel decodes the signature.
    const uint32_t sig = QanYCpu::GetSignature();
    const uint32_t baseFamily = (sig >> 8) & 0xF;
    const uint32_t family = baseFamily == 0xF ? baseFamily + ((sig >> 20) & 0xFF) : baseFamily;
    const uint32_t model = ((sig >> 4) & 0xF) | (baseFamily >= 6 ? ((sig >> 16) & 0xF) << 4 : 0);
    EXPECT_EQ(std::to_string(family), info.first.at("cpu family"));
    EXPECT_EQ(std::to_string(model), info.first.at("model"));
    EXPECT_EQ(std::to_string(sig & 0xF), info.first.at("stepping"));

    struct Flag {
        const char* name;
        uint32_t bit;
        bool secondVendorOnly;
    };
    const Flag flags[] = {
        {"fpu", QanYCpu::kFpu, false},       {"cmov", QanYCpu::kCmov, false},     {"mmx", QanYCpu::kMmx, false},
        {"sse", QanYCpu::kSse, false},       {"cx8", QanYCpu::kCmpXchg8B, false}, {"ht", QanYCpu::kHyperThreading, false},
        {"sse2", QanYCpu::kSse2, false},     {"ss", QanYCpu::kSelfSnoop, false},  {"pni", QanYCpu::kSse3, false},
        {"ssse3", QanYCpu::kSsse3, false},   {"sse4_1", QanYCpu::kSse41, false},  {"sse4_2", QanYCpu::kSse42, false},
        {"avx", QanYCpu::kAvx, false},       {"3dnow", QanYCpu::k3DNow, true},    {"sse4a", QanYCpu::kSse4A, true},
    };
    for (const Flag& f : flags) {
        const bool expected = info.flags.count(f.name) && (!f.secondVendorOnly || vendor == QanYCpu::kVendorAmd);
        EXPECT_EQ((word & f.bit) != 0, expected) << f.name;
    }
    int32_t flag = -1;
    EXPECT_EQ(QanYCpu::DetectSSE2(&flag), info.flags.count("sse2") ? 1 : 0);
    EXPECT_EQ(QanYCpu::DetectAVX(&flag), info.flags.count("avx") ? 1 : 0);
    EXPECT_EQ(QanYCpu::DetectSSE4A(&flag), info.flags.count("sse4a") ? 1 : 0);

    // The kernel's model name names the vendor we recognised.
    const std::string modelName = info.first.at("model name");
    if (vendor == QanYCpu::kVendorIntel) {
        EXPECT_NE(modelName.find("Intel"), std::string::npos) << modelName;
    } else if (vendor == QanYCpu::kVendorAmd) {
        EXPECT_NE(modelName.find("AMD"), std::string::npos) << modelName;
    }

    // Every current processor has a base family of 6 or 15: no named type, or the
    // unnamed family-6 type of the first vendor.
    char name[QanYCpu::kProcessorNameSize];
    QanYCpu::GetProcessorName(c.type, name);
    if (vendor == QanYCpu::kVendorIntel && baseFamily == 6) {
        EXPECT_EQ(word & QanYCpu::kGenerationMask, 4u);
        EXPECT_EQ(std::string(name).rfind("Intel", 0), 0u) << name;
    } else if (baseFamily == 0xF) {
        EXPECT_EQ(word & QanYCpu::kGenerationMask, 15u);
        EXPECT_EQ(c.type, QanYCpu::kTypeUnknown);
        EXPECT_STREQ(name, "Sorry, it's impossible to check whose name correctly.");
    }

    // The package's logical processors cover at least one processor, and the
    // kernel lists the online ones.
    int32_t apic = -1, logical = -1;
    if (QanYCpu::GetHyperThreadInfo(&apic, &logical)) {
        EXPECT_GE(logical, 1);
    }
    EXPECT_EQ(platform::onlineProcessorCount(), info.processors);
}
#endif

TEST(QanYCpuReal, ConcurrentFirstUsesAgree)
{
    const uint32_t expected = QanYCpu::Refresh();
    std::vector<std::thread> threads;
    std::vector<uint32_t> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = i % 2 ? QanYCpu::GetFeatureFlags() : QanYCpu::Refresh(); });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t w : seen)
        EXPECT_EQ(w, expected);
}

} // namespace
