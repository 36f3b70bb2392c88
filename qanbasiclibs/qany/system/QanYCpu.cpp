#include "qanbasiclibs/qany/system/QanYCpu.h"

#include <atomic>
#include <cstring>

#include "platform/Cpu.h"

namespace {

// Bit 32 set: the word below it has been computed (or set).
constexpr uint64_t kComputed = 1ull << 32;
std::atomic<uint64_t> g_Cache{0};

constexpr uint32_t kExtendedFeatureLeaf = 0x80000001u;

// Leaf 1 EDX and ECX bits and where they go in the word.
struct FeatureBit {
    bool ecx;
    uint32_t cpuidBit;
    uint32_t wordBit;
};
constexpr FeatureBit kLeaf1Bits[] = {
    {false, 0, QanYCpu::kFpu},          {false, 15, QanYCpu::kCmov},     {false, 23, QanYCpu::kMmx},
    {false, 25, QanYCpu::kSse},         {false, 8, QanYCpu::kCmpXchg8B}, {false, 28, QanYCpu::kHyperThreading},
    {false, 26, QanYCpu::kSse2},        {false, 27, QanYCpu::kSelfSnoop}, {true, 0, QanYCpu::kSse3},
    {true, 9, QanYCpu::kSsse3},         {true, 19, QanYCpu::kSse41},     {true, 20, QanYCpu::kSse42},
};
constexpr uint32_t kLeaf1EcxOsXsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr uint32_t kExtEdx3DNow = 1u << 31;
constexpr uint32_t kExtEcxSse4A = 1u << 6;

struct VendorName {
    char text[13];
    uint32_t code;
};
constexpr VendorName kVendors[] = {
    {"GenuineIntel", QanYCpu::kVendorIntel}, {"AuthenticAMD", QanYCpu::kVendorAmd},
    {"CyrixInstead", QanYCpu::kVendorCyrix}, {"CentaurHauls", QanYCpu::kVendorCentaur},
    {"RiseRiseRise", QanYCpu::kVendorRise},
};

// One named processor: processor type (0 standard, 1 OverDrive), family and
// model of the signature; model kAnyModel matches every model.
constexpr uint32_t kAnyModel = 0xFFu;
struct TypeRow {
    uint32_t processorType, family, model;
    int32_t type;
    uint32_t generation;
};
// Families no row names: [low, high] gives the type and generation.
struct FamilyRange {
    uint32_t low, high;
    int32_t type;
    uint32_t generation;
};
constexpr int32_t kNone = QanYCpu::kTypeUnknown;

constexpr TypeRow kIntelRows[] = {
    {0, 4, 4, 1, 2},  {0, 4, 7, 2, 2},  {0, 4, 8, 3, 2},  {1, 4, 8, 4, 2},  {0, 5, 1, 6, 3},
    {0, 5, 2, 7, 3},  {0, 5, 4, 11, 3}, {1, 5, 1, 8, 3},  {1, 5, 2, 9, 3},  {1, 5, 3, 10, 3},
    {1, 5, 4, 12, 3}, {0, 6, 1, 14, 4}, {0, 6, 3, 15, 4}, {0, 6, 5, 16, 4}, {0, 6, 7, 20, 4},
};
constexpr FamilyRange kIntelRanges[] = {{0, 3, kNone, 0}, {4, 4, 0, 2}, {5, 5, 5, 3}, {6, 6, 13, 4}, {7, 15, kNone, 15}};

constexpr TypeRow kAmdRows[] = {
    {0, 4, kAnyModel, 96, 0x40}, {0, 5, 0, 97, 0x50},  {0, 5, 1, 98, 0x50},  {0, 5, 2, 99, 0x50},
    {0, 5, 3, 100, 0x50},        {0, 5, 6, 101, 0x60}, {0, 5, 7, 102, 0x60}, {0, 5, 8, 104, 0x60},
    {0, 5, 9, 103, 0x60},        {0, 6, 1, 105, 0xA0}, {0, 6, 2, 106, 0xA0},
};
constexpr FamilyRange kAmdRanges[] = {{0, 5, kNone, 0}, {6, 15, kNone, 15}};

constexpr TypeRow kCyrixRows[] = {{0, 4, 4, 49, 0x10}, {0, 5, 2, 50, 0x20}, {0, 5, 4, 52, 0x20}, {0, 6, 0, 51, 0x30}};
constexpr FamilyRange kCyrixRanges[] = {
    {0, 3, kNone, 0}, {4, 4, 48, 0x10}, {5, 5, 53, 0x20}, {6, 6, 54, 0x30}, {7, 15, kNone, 15}};

constexpr TypeRow kCentaurRows[] = {{0, 5, 4, 144, 0x70}, {0, 5, 8, 145, 0x70}};
constexpr FamilyRange kCentaurRanges[] = {{0, 5, kNone, 0}, {6, 15, kNone, 15}};

constexpr TypeRow kRiseRows[] = {{0, 5, 0, 192, 0x90}};
constexpr FamilyRange kRiseRanges[] = {{0, 5, kNone, 0}, {6, 15, kNone, 15}};

struct VendorTable {
    uint32_t vendor;
    const TypeRow* rows;
    size_t rowCount;
    const FamilyRange* ranges;
    size_t rangeCount;
};
template <size_t R, size_t F>
constexpr VendorTable MakeTable(uint32_t vendor, const TypeRow (&rows)[R], const FamilyRange (&ranges)[F])
{
    return VendorTable{vendor, rows, R, ranges, F};
}
constexpr VendorTable kTables[] = {
    MakeTable(QanYCpu::kVendorIntel, kIntelRows, kIntelRanges),
    MakeTable(QanYCpu::kVendorAmd, kAmdRows, kAmdRanges),
    MakeTable(QanYCpu::kVendorCyrix, kCyrixRows, kCyrixRanges),
    MakeTable(QanYCpu::kVendorCentaur, kCentaurRows, kCentaurRanges),
    MakeTable(QanYCpu::kVendorRise, kRiseRows, kRiseRanges),
};

struct ProcessorName {
    int32_t type;
    const char* name;
};
// The K5 and K6 names carry two spaces.
constexpr ProcessorName kNames[] = {
    {0, "Intel 486DX/486SX/487/DX2/DX2 ODP/486SL/SX2/WBE DX2/DX4/DX4 ODP"},
    {1, "Intel 486SL"},
    {2, "Writeback Enhanced Intel DX2"},
    {3, "Intel DX4 or IntelDX4 OverDrive"},
    {4, "Intel DX4 OverDrive"},
    {5, "Intel 5th generation architecture MPU whose name is unknown by this function"},
    {6, "Intel Pentium(60/66MHz)"},
    {7, "Intel Pentium(75/90/100/120/133/150/166/200MHz)"},
    {8, "Intel Pentium OverDrive for Pentium(60/66MHz)"},
    {9, "Intel Pentium OverDrive for Pentium(75/90/100/120/133MHz)"},
    {10, "Intel Pentium OverDrive for Intel486"},
    {11, "Intel Pentium MMX(166/200)"},
    {12, "Intel Pentium MMX OverDrive for Pentium(75/90/100/120/133MHz)"},
    {13, "Intel 6th generation architecture MPU whose name is unknown by this function"},
    {14, "Intel Pentium Pro"},
    {15, "Intel Pentium II (Model 3)"},
    {16, "Intel Pentium II (Model 5)"},
    {17, "Intel Pentium II Xeon"},
    {18, "Intel Pentium II Celeron (no L2 cache)"},
    {19, "Intel Pentium II Celeron (with L2 cache)"},
    {20, "Intel Pentium III"},
    {21, "Intel 80386DX/SX/Series"},
    {48, "Cyrix Cx486SLC/Cx486DLC/SRx/DRx/S/DX/DX2/5x86"},
    {49, "Cyrix MediaGX"},
    {50, "Cyrix 6x86"},
    {51, "Cyrix 6x86MX(MII)"},
    {52, "Cyrix GXm"},
    {53, "Cyrix 5th generation architecture MPU whose name is unknown by this function"},
    {54, "Cyrix 6th generation architecture MPU whose name is unknown by this function"},
    {96, "AMD Am486/Am5x86"},
    {97, "AMD K5  (Model0)"},
    {98, "AMD K5  (Model1)"},
    {99, "AMD K5  (Model2)"},
    {100, "AMD K5  (Model3)"},
    {101, "AMD K6  (Model6)"},
    {102, "AMD K6  (Model7)"},
    {103, "AMD K6  (Model9)"},
    {104, "AMD K6-2(Model8)"},
    {105, "AMD Athlon(Model1)"},
    {106, "AMD Athlon(Model2)"},
    {144, "IDT WinChipC6"},
    {145, "IDT WinChip2"},
};
constexpr const char* kUnknownName = "Sorry, it's impossible to check whose name correctly.";

platform::CpuIdRegs Leaf(uint32_t leaf)
{
    platform::CpuIdRegs r;
    platform::cpuId(leaf, 0, &r);
    return r;
}

void Store(int32_t* flag, int32_t value)
{
    if (flag)
        *flag = value;
}

int32_t DetectWordBit(int32_t* flag, uint32_t bit)
{
    const int32_t value = (QanYCpu::ReadFeatures() & bit) != 0 ? 1 : 0;
    Store(flag, value);
    return value;
}

// Type code and generation of a signature under a vendor's table.
void LookUp(uint32_t vendor, uint32_t signature, int32_t* type, uint32_t* generation)
{
    *type = kNone;
    *generation = 0;
    const uint32_t model = (signature >> 4) & 0xFu;
    const uint32_t family = (signature >> 8) & 0xFu;
    const uint32_t processorType = (signature >> 12) & 0x3u;
    for (const VendorTable& t : kTables) {
        if (t.vendor != vendor)
            continue;
        for (size_t i = 0; i < t.rowCount; ++i) {
            const TypeRow& row = t.rows[i];
            if (row.processorType == processorType && row.family == family &&
                (row.model == kAnyModel || row.model == model)) {
                *type = row.type;
                *generation = row.generation;
                return;
            }
        }
        for (size_t i = 0; i < t.rangeCount; ++i) {
            const FamilyRange& range = t.ranges[i];
            if (family >= range.low && family <= range.high) {
                *type = range.type;
                *generation = range.generation;
                return;
            }
        }
        return;
    }
}

} // namespace

uint32_t QanYCpu::GetFeatureFlags()
{
    const uint64_t cached = g_Cache.load(std::memory_order_acquire);
    if (cached & kComputed)
        return static_cast<uint32_t>(cached);
    return Classify(nullptr);
}

uint32_t QanYCpu::Refresh()
{
    return Classify(nullptr);
}

void QanYCpu::SetFeatureFlags(uint32_t word)
{
    g_Cache.store(kComputed | word, std::memory_order_release);
}

uint32_t QanYCpu::Classify(Classification* result)
{
    const uint32_t vendor = GetVendor();
    const uint32_t signature = GetSignature();
    const uint32_t features = ReadFeatures() | ReadAmdFeatures(vendor);
    int32_t type = kTypeUnknown;
    uint32_t generation = 0;
    LookUp(vendor, signature, &type, &generation);
    const uint32_t word = generation | features | vendor;
    SetFeatureFlags(word);
    if (result) {
        result->word = word;
        result->type = type;
    }
    return word;
}

int32_t QanYCpu::GetProcessorType()
{
    Classification c;
    Classify(&c);
    return c.type;
}

int32_t QanYCpu::GetProcessorName(int32_t type, char* buffer)
{
    if (!buffer)
        return 0;
    const char* name = kUnknownName;
    for (const ProcessorName& n : kNames) {
        if (n.type == type) {
            name = n.name;
            break;
        }
    }
    const size_t length = std::strlen(name);
    std::memcpy(buffer, name, length + 1);
    return 1;
}

uint32_t QanYCpu::GetVendor()
{
    platform::CpuIdRegs r;
    if (!platform::cpuId(0, 0, &r))
        return 0;
    char text[13];
    std::memcpy(text, &r.ebx, 4);
    std::memcpy(text + 4, &r.edx, 4);
    std::memcpy(text + 8, &r.ecx, 4);
    text[12] = '\0';
    for (const VendorName& v : kVendors) {
        if (std::memcmp(text, v.text, 12) == 0)
            return v.code;
    }
    return 0;
}

uint32_t QanYCpu::ReadFeatures()
{
    uint32_t word = kInfoRead;
    const platform::CpuIdRegs r = Leaf(1);
    for (const FeatureBit& b : kLeaf1Bits) {
        const uint32_t reg = b.ecx ? r.ecx : r.edx;
        if (reg & (1u << b.cpuidBit))
            word |= b.wordBit;
    }
    // AVX instructions fault unless the system saves the AVX registers.
    if ((r.ecx & kLeaf1EcxAvx) && (r.ecx & kLeaf1EcxOsXsave) && platform::osSavesAvxState())
        word |= kAvx;
    return word;
}

uint32_t QanYCpu::ReadAmdFeatures(uint32_t vendor)
{
    if (vendor != kVendorAmd)
        return 0;
    const platform::CpuIdRegs r = Leaf(kExtendedFeatureLeaf);
    uint32_t word = 0;
    if (r.edx & kExtEdx3DNow)
        word |= k3DNow;
    if (r.ecx & kExtEcxSse4A)
        word |= kSse4A;
    return word;
}

uint32_t QanYCpu::GetSignature()
{
    return Leaf(1).eax;
}

int32_t QanYCpu::IsCpuidAvailable()
{
    return 1;
}

uint32_t QanYCpu::GetHyperThreadInfo(int32_t* apicId, int32_t* logicalCount)
{
    const platform::CpuIdRegs r = Leaf(1);
    if ((r.edx & (1u << 28)) == 0)
        return 0;
    if (apicId)
        *apicId = static_cast<int32_t>((r.ebx >> 24) & 0xFFu);
    if (logicalCount)
        *logicalCount = static_cast<int32_t>((r.ebx >> 16) & 0xFFu);
    return kHyperThreading;
}

int32_t QanYCpu::DetectSSE2(int32_t* flag)
{
    return DetectWordBit(flag, kSse2);
}

int32_t QanYCpu::DetectSSE3(int32_t* flag)
{
    return DetectWordBit(flag, kSse3);
}

int32_t QanYCpu::DetectSSSE3(int32_t* flag)
{
    return DetectWordBit(flag, kSsse3);
}

int32_t QanYCpu::DetectSSE41(int32_t* flag)
{
    return DetectWordBit(flag, kSse41);
}

int32_t QanYCpu::DetectSSE42(int32_t* flag)
{
    return DetectWordBit(flag, kSse42);
}

int32_t QanYCpu::DetectAVX(int32_t* flag)
{
    return DetectWordBit(flag, kAvx);
}

int32_t QanYCpu::DetectSSE4A(int32_t* flag)
{
    const int32_t value = (Leaf(kExtendedFeatureLeaf).ecx & kExtEcxSse4A) != 0 ? 1 : 0;
    Store(flag, value);
    return value;
}

int32_t QanYCpu::DetectBit25(int32_t* flag)
{
    return DetectWordBit(flag, 1u << 25);
}

int32_t QanYCpu::DetectReserved(int32_t* flag)
{
    Leaf(0x80000000u);
    Leaf(kExtendedFeatureLeaf);
    Store(flag, 0);
    return 0;
}
