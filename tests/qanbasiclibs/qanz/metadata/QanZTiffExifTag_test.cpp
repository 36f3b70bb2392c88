#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

using T = QanZTiffExifTypeDefine;
using Bytes = std::vector<uint8_t>;

std::string Hex(const uint8_t* p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// --- Byte order -------------------------------------------------------------------

TEST(QanZTiffExifBasicFunctions, IntegersAndRealsInBothByteOrders)
{
    const uint8_t p[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT16U(p, true), 0x1234);
    EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT16U(p, false), 0x3412);
    EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(p, true), 0x12345678u);
    EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(p, false), 0x78563412u);

    uint8_t out[8] = {};
    QanZTiffExifBasicFunctions::SetINT32U(out, 0x12345678u, true);
    EXPECT_EQ(Hex(out, 4), "12345678");
    QanZTiffExifBasicFunctions::SetINT32U(out, 0x12345678u, false);
    EXPECT_EQ(Hex(out, 4), "78563412");
    QanZTiffExifBasicFunctions::SetINT16U(out, 0xABCD, true);
    EXPECT_EQ(Hex(out, 2), "abcd");
    QanZTiffExifBasicFunctions::SetINT16U(out, 0xABCD, false);
    EXPECT_EQ(Hex(out, 2), "cdab");

    // IEEE 1.5f is 3FC00000, 1.5 is 3FF8000000000000.
    QanZTiffExifBasicFunctions::SetFLOAT(out, 1.5f, true);
    EXPECT_EQ(Hex(out, 4), "3fc00000");
    QanZTiffExifBasicFunctions::SetFLOAT(out, 1.5f, false);
    EXPECT_EQ(Hex(out, 4), "0000c03f");
    EXPECT_EQ(QanZTiffExifBasicFunctions::GetFLOAT(out, false), 1.5f);
    QanZTiffExifBasicFunctions::SetDOUBLE(out, 1.5, true);
    EXPECT_EQ(Hex(out, 8), "3ff8000000000000");
    QanZTiffExifBasicFunctions::SetDOUBLE(out, 1.5, false);
    EXPECT_EQ(Hex(out, 8), "000000000000f83f");
    EXPECT_EQ(QanZTiffExifBasicFunctions::GetDOUBLE(out, false), 1.5);
}

TEST(QanZTiffExifBasicFunctions, TypeSizesAndHeaderTest)
{
    const int32_t sizes[] = {-1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, -1};
    for (int32_t type = 0; type <= 14; ++type)
        EXPECT_EQ(QanZTiffExifBasicFunctions::GetTypeSize(type), sizes[type]) << type;
    EXPECT_EQ(QanZTiffExifBasicFunctions::GetTypeSize(-1), -1);

    struct Case {
        Bytes bytes;
        int16_t expected;
    } cases[] = {
        {{'M', 'M', 0, 42}, 0},  {{'I', 'I', 42, 0, 8}, 0}, {{'I', 'I', 0, 42}, -1},
        {{'M', 'M', 0}, -1},     {{}, -1},                  {{'M', 'I', 0, 42}, -1},
    };
    for (const Case& c : cases) {
        QanZBufferINT8U buffer;
        if (!c.bytes.empty())
            std::memcpy(buffer.Alloc(static_cast<int32_t>(c.bytes.size()), true), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(QanZTiffExifBasicFunctions::CheckTiffHeader(buffer), c.expected) << Hex(c.bytes.data(), c.bytes.size());
    }
    QanZBufferINT8U shortValid;
    std::memcpy(shortValid.Alloc(4, true), "MM\0*", 4);
    shortValid.SetValidCount(3);
    EXPECT_EQ(QanZTiffExifBasicFunctions::CheckTiffHeader(shortValid), -1);
}

TEST(QanZTiffExifBasicFunctions, ApexLogarithms)
{
    const double eight = 8.0, three = 3.0, half = -1.0;
    EXPECT_DOUBLE_EQ(QanZTiffExifBasicFunctions::Log2(&eight), 3.0);
    EXPECT_DOUBLE_EQ(QanZTiffExifBasicFunctions::Pow2(&three), 8.0);
    EXPECT_DOUBLE_EQ(QanZTiffExifBasicFunctions::Pow2(&half), 0.5);
}

// --- Tag values -------------------------------------------------------------------

TEST(QanZTiffExifTag, NewTagIsEmpty)
{
    QanZTiffExifTag tag;
    EXPECT_EQ(tag.tagId, 0);
    EXPECT_EQ(tag.type, 0);
    EXPECT_EQ(tag.count, 0u);
    EXPECT_EQ(tag.valueOffset, 0u);
    EXPECT_EQ(tag.entryIndex, -1);
    EXPECT_FALSE(tag.HasData());
}

TEST(QanZTiffExifTag, ShortValuesConvertAndRefuseOtherTypes)
{
    QanZTiffExifTag tag;
    const uint16_t v[] = {1, 65535};
    ASSERT_EQ(tag.SetSHORT(258, v, 2), 0);
    int32_t i = 0;
    double d = 0;
    EXPECT_EQ(tag.GetValueAsInt(&i, 1), 0);
    EXPECT_EQ(i, 65535);
    EXPECT_EQ(tag.GetValueAsDouble(&d, 0), 0);
    EXPECT_EQ(d, 1.0);

    QanZBufferINT32U longs;
    longs.Alloc(3, true);
    longs.GetData()[0] = 77;
    EXPECT_EQ(tag.GetLONG(longs), -1);
    EXPECT_EQ(longs.GetCount(), 3); // untouched on a type mismatch
    EXPECT_EQ(longs.GetData()[0], 77u);
    ASSERT_EQ(tag.GetValuesAsLONG(longs), 0);
    ASSERT_EQ(longs.GetCount(), 2);
    EXPECT_EQ(longs.GetData()[1], 65535u);

    EXPECT_EQ(tag.GetValueAsInt(&i, 2), -1); // index equal to count
}

// One element conversion case: the value set, then GetValueAsInt / GetValueAsDouble.
struct ConversionCase {
    const char* name;
    int32_t type;
    Bytes native; // the element in native order
    int16_t intResult;
    int32_t intValue;
    int16_t doubleResult;
    double doubleValue;
};

Bytes Native32(uint32_t a, uint32_t b)
{
    Bytes out(8);
    std::memcpy(out.data(), &a, 4);
    std::memcpy(out.data() + 4, &b, 4);
    return out;
}

template <class V>
Bytes NativeOf(V v)
{
    Bytes out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

TEST(QanZTiffExifTag, OneElementConversionsByType)
{
    const ConversionCase cases[] = {
        {"byte", T::kTypeBYTE, {200}, 0, 200, 0, 200.0},
        {"sbyte", T::kTypeSBYTE, {200}, 0, -56, 0, -56.0},
        {"undefined", T::kTypeUNDEFINED, {255}, 0, 255, 0, 255.0},
        {"ascii", T::kTypeASCII, {'A'}, 0, 65, 0, 65.0},
        {"sshort", T::kTypeSSHORT, NativeOf<int16_t>(-2), 0, -2, 0, -2.0},
        {"long above INT_MAX", T::kTypeLONG, NativeOf<uint32_t>(4294967295u), 0, -1, 0, 4294967295.0},
        {"slong", T::kTypeSLONG, NativeOf<int32_t>(-5), 0, -5, 0, -5.0},
        {"rational 1/0", T::kTypeRATIONAL, Native32(1, 0), -1, 0, 0, -1e10},
        {"rational big", T::kTypeRATIONAL, Native32(4294967295u, 1), 0, INT_MAX, 0, 1e9},
        {"rational 7/2", T::kTypeRATIONAL, Native32(7, 2), 0, 3, 0, 3.5},
        {"srational -7/2", T::kTypeSRATIONAL, Native32(static_cast<uint32_t>(-7), 2), 0, -3, 0, -3.5},
        {"srational min/-1", T::kTypeSRATIONAL, Native32(0x80000000u, static_cast<uint32_t>(-1)), 0, INT_MAX, 0,
         1e9},
        {"srational -2e9/1", T::kTypeSRATIONAL, Native32(static_cast<uint32_t>(-2000000000), 1), 0, -2000000000, 0,
         -1e9},
        {"srational 0/0", T::kTypeSRATIONAL, Native32(0, 0), -1, 0, 0, -1e10},
        {"float", T::kTypeFLOAT, NativeOf<float>(-2.75f), 0, -2, 0, -2.75},
        {"float too large", T::kTypeFLOAT, NativeOf<float>(3e9f), 0, INT_MIN, 0, 3e9},
        {"double nan", T::kTypeDOUBLE, NativeOf<double>(std::nan("")), 0, INT_MIN, 0, std::nan("")},
        {"double", T::kTypeDOUBLE, NativeOf<double>(12.9), 0, 12, 0, 12.9},
        {"ifd", T::kTypeIFD, NativeOf<uint32_t>(8), -1, 0, -1, 0.0},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        QanZTiffExifTag tag;
        tag.type = c.type;
        tag.count = 1;
        std::memcpy(tag.value.Alloc(static_cast<int32_t>(c.native.size()), true), c.native.data(), c.native.size());
        int32_t i = 12345;
        double d = 12345.0;
        EXPECT_EQ(tag.GetValueAsInt(&i, 0), c.intResult);
        EXPECT_EQ(i, c.intResult == 0 ? c.intValue : 12345);
        EXPECT_EQ(tag.GetValueAsDouble(&d, 0), c.doubleResult);
        if (c.doubleResult != 0)
            EXPECT_EQ(d, 12345.0);
        else if (std::isnan(c.doubleValue))
            EXPECT_TRUE(std::isnan(d));
        else
            EXPECT_DOUBLE_EQ(d, c.doubleValue);
    }
}

TEST(QanZTiffExifTag, WholeValueConversions)
{
    QanZTiffExifTag rational;
    QanZBufferQanZTiffExifRational r;
    r.Alloc(2, true);
    r.GetData()[0] = {1, 0};
    r.GetData()[1] = {3, 4};
    ASSERT_EQ(rational.SetRATIONAL(50714, r), 0);
    QanZBufferFLT64 doubles;
    ASSERT_EQ(rational.GetValuesAsDouble(doubles), 0);
    EXPECT_TRUE(std::isinf(doubles.GetData()[0]));
    EXPECT_EQ(doubles.GetData()[1], 0.75);
    QanZBufferINT32U longs;
    EXPECT_EQ(rational.GetValuesAsLONG(longs), -1);

    QanZTiffExifTag ifd;
    const uint32_t offsets[] = {100, 200};
    ASSERT_EQ(ifd.SetLONG(330, offsets, 2), 0);
    ifd.type = T::kTypeIFD;
    EXPECT_EQ(ifd.GetLONG(longs), 0);
    EXPECT_EQ(ifd.GetValuesAsLONG(longs), 0);
    EXPECT_EQ(longs.GetData()[1], 200u);
    int32_t i = 0;
    double d = 0;
    EXPECT_EQ(ifd.GetValueAsInt(&i, 0), -1);
    EXPECT_EQ(ifd.GetValueAsDouble(&d, 0), -1);
}

TEST(QanZTiffExifTag, SettersStoreIdTypeCountAndValue)
{
    QanZTiffExifTag tag;
    tag.valueOffset = 99;
    tag.entryIndex = 4;
    ASSERT_EQ(tag.SetASCII(271, ""), 0);
    EXPECT_EQ(tag.count, 1u);
    ASSERT_EQ(tag.SetASCII(271, "abc"), 0);
    EXPECT_EQ(tag.count, 4u);
    EXPECT_EQ(tag.value.GetData()[3], 0);
    QanZString text;
    ASSERT_EQ(tag.GetASCII(text), 0);
    EXPECT_STREQ(text.GetText(), "abc");
    EXPECT_EQ(tag.valueOffset, 99u); // setters never touch the place
    EXPECT_EQ(tag.entryIndex, 4);

    ASSERT_EQ(tag.SetSHORT(274, 0x12345), 0);
    EXPECT_EQ(tag.type, T::kTypeSHORT);
    int32_t v = 0;
    tag.GetValueAsInt(&v, 0);
    EXPECT_EQ(v, 0x2345);
    ASSERT_EQ(tag.SetSSHORT(1, -3), 0);
    tag.GetValueAsInt(&v, 0);
    EXPECT_EQ(v, -3);
    ASSERT_EQ(tag.SetBYTE(2, 0x1FF), 0);
    tag.GetValueAsInt(&v, 0);
    EXPECT_EQ(v, 0xFF);
    ASSERT_EQ(tag.SetSRATIONAL(37380, -1, 3), 0);
    EXPECT_EQ(tag.type, T::kTypeSRATIONAL);
    EXPECT_EQ(tag.count, 1u);
    QanZString fromString("xy");
    ASSERT_EQ(tag.SetASCII(305, fromString), 0);
    EXPECT_EQ(tag.count, 3u);
    EXPECT_EQ(tag.SetASCII(305, static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(tag.count, 3u);
}

TEST(QanZTiffExifTag, EmptyInputLeavesTheTagOrEmptiesItsCount)
{
    QanZTiffExifTag tag;
    ASSERT_EQ(tag.SetLONG(256, 640u), 0);
    QanZBufferINT32U empty;
    EXPECT_EQ(tag.SetLONG(257, empty), -1);
    EXPECT_EQ(tag.tagId, 256);
    EXPECT_EQ(tag.count, 1u);
    ASSERT_TRUE(tag.HasData());

    // An array of no elements finds no storage: count 0, id and type kept.
    EXPECT_EQ(tag.SetSHORT(300, static_cast<const uint16_t*>(nullptr), 0), -1);
    EXPECT_EQ(tag.tagId, 256);
    EXPECT_EQ(tag.type, T::kTypeLONG);
    EXPECT_EQ(tag.count, 0u);
    EXPECT_FALSE(tag.HasData());
}

TEST(QanZTiffExifTag, SettingFromItsOwnBytes)
{
    QanZTiffExifTag tag;
    ASSERT_EQ(tag.SetUNDEFINED(37500, reinterpret_cast<const uint8_t*>("maker"), 5), 0);
    ASSERT_EQ(tag.SetBYTE(1, tag.value.GetData(), 5), 0);
    EXPECT_EQ(std::memcmp(tag.value.GetData(), "maker", 5), 0);
}

TEST(QanZTiffExifTag, CopyTakesEverythingIncludingAMissingValue)
{
    QanZTiffExifTag source;
    source.tagId = 273;
    source.type = T::kTypeLONG;
    source.count = 1000;
    source.valueOffset = 5000;
    source.entryIndex = 3;
    QanZTiffExifTag destination;
    ASSERT_EQ(destination.SetASCII(1, "old"), 0);
    destination.Copy(source);
    EXPECT_EQ(destination.tagId, 273);
    EXPECT_EQ(destination.count, 1000u);
    EXPECT_EQ(destination.valueOffset, 5000u);
    EXPECT_EQ(destination.entryIndex, 3);
    EXPECT_FALSE(destination.HasData());

    ASSERT_EQ(source.SetLONG(273, 7u), 0);
    QanZTiffExifTag copy(source);
    EXPECT_EQ(copy.value.GetCount(), 4);
    EXPECT_NE(copy.value.GetData(), source.value.GetData());
}

TEST(QanZTiffExifTag, DateTimeNowIsAnExifDateText)
{
    QanZTiffExifTag tag;
    ASSERT_EQ(tag.SetCurrentDateTime(306), 0);
    EXPECT_EQ(tag.type, T::kTypeASCII);
    ASSERT_EQ(tag.count, 20u);
    const auto* p = reinterpret_cast<const char*>(tag.value.GetData());
    EXPECT_EQ(p[4], ':');
    EXPECT_EQ(p[10], ' ');
    EXPECT_EQ(p[19], '\0');
}

// --- Value bytes in file order ----------------------------------------------------

TEST(QanZTiffExifTag, FileBytesPadOddLengthsAndLoadOnce)
{
    QanZTiffExifTag ascii;
    ascii.SetASCII(271, "abcd"); // count 5
    int32_t length = 0;
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(ascii.GetValueForFile(out, &length, true), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(out[5], 0);
    ascii.SetASCII(271, "abc");
    ASSERT_EQ(ascii.GetValueForFile(nullptr, &length, true), 0);
    EXPECT_EQ(length, 4);

    QanZTiffExifTag rational;
    rational.tagId = 282;
    rational.type = T::kTypeRATIONAL;
    rational.count = 2;
    const uint8_t file[] = {0, 0, 0, 72, 0, 0, 0, 1, 0, 0, 1, 44, 0, 0, 0, 2};
    ASSERT_EQ(rational.SetValueFromFile(file, true), 0);
    QanZBufferQanZTiffExifRational r;
    ASSERT_EQ(rational.GetRATIONAL(r), 0);
    EXPECT_EQ(r.GetData()[0].numerator, 72u);
    EXPECT_EQ(r.GetData()[1].numerator, 300u);
    EXPECT_EQ(r.GetData()[1].denominator, 2u);
    // A loaded value is never overwritten.
    EXPECT_EQ(rational.SetValueFromFile(file, false), -1);
    int64_t offset = -5, size = -5;
    EXPECT_FALSE(rational.GetDataRange(&offset, &size));
    EXPECT_EQ(offset, -5);

    QanZTiffExifTag unknown;
    unknown.type = 14;
    unknown.count = 1;
    EXPECT_EQ(unknown.GetValueForFile(nullptr, &length, true), -1);
    EXPECT_FALSE(unknown.GetDataRange(&offset, &size));
    EXPECT_EQ(size, 0);
}

TEST(QanZTiffExifTag, IptcValueIsCopiedRawWhateverItsType)
{
    QanZTiffExifTag iptc;
    iptc.tagId = T::kTagIPTC;
    iptc.type = T::kTypeLONG;
    iptc.count = 1;
    const uint8_t file[] = {0x1C, 0x02, 0x00, 0x00};
    ASSERT_EQ(iptc.SetValueFromFile(file, false), 0);
    EXPECT_EQ(Hex(iptc.value.GetData(), 4), "1c020000");
    uint8_t out[4];
    ASSERT_EQ(iptc.GetValueForFile(out, nullptr, true), 0);
    EXPECT_EQ(Hex(out, 4), "1c020000");
}

// --- The 12-byte entry --------------------------------------------------------------

TEST(QanZTiffExifTag, ReadEntryExamples)
{
    QanZTiffExifTag make;
    const uint8_t be[] = {0x01, 0x0F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x01, 0x2C};
    ASSERT_EQ(make.ReadEntry(be, 10, true), 0);
    EXPECT_EQ(make.tagId, 271);
    EXPECT_EQ(make.type, T::kTypeASCII);
    EXPECT_EQ(make.count, 5u);
    EXPECT_EQ(make.valueOffset, 300u);
    EXPECT_FALSE(make.HasData());
    int64_t offset = 0, size = 0;
    ASSERT_TRUE(make.GetDataRange(&offset, &size));
    EXPECT_EQ(offset, 300);
    EXPECT_EQ(size, 5);

    QanZTiffExifTag orientation;
    const uint8_t le[] = {0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00};
    ASSERT_EQ(orientation.ReadEntry(le, 26, false), 0);
    EXPECT_EQ(orientation.tagId, 274);
    EXPECT_EQ(orientation.valueOffset, 34u);
    int32_t v = 0;
    ASSERT_EQ(orientation.GetValueAsInt(&v, 0), 0);
    EXPECT_EQ(v, 6);

    // A reused tag drops the value of its previous entry.
    ASSERT_EQ(orientation.ReadEntry(be, 10, true), 0);
    EXPECT_FALSE(orientation.HasData());
}

TEST(QanZTiffExifTag, ReadEntryRefusesUnknownTypesUnlessEmpty)
{
    for (const uint8_t type : {0, 14, 255}) {
        SCOPED_TRACE(static_cast<int>(type));
        QanZTiffExifTag tag;
        uint8_t entry[] = {0x00, 0x01, 0x00, type, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
        EXPECT_EQ(tag.ReadEntry(entry, 0, true), -1);
        entry[7] = 0; // count 0
        EXPECT_EQ(tag.ReadEntry(entry, 0, true), 0);
        EXPECT_FALSE(tag.HasData());
        uint8_t out[12];
        EXPECT_EQ(tag.WriteEntry(out, 0, true), -1);
    }
}

TEST(QanZTiffExifTag, InlineOrOutOfLineByPaddedSize)
{
    QanZTiffExifTag tag;
    const uint16_t shorts[] = {1, 2, 3};
    tag.SetSHORT(258, shorts, 2);
    uint8_t entry[12];
    ASSERT_EQ(tag.WriteEntry(entry, 0x11223344, true), 0);
    EXPECT_EQ(Hex(entry, 12), "010200030000000200010002");
    tag.SetSHORT(258, shorts, 3);
    ASSERT_EQ(tag.WriteEntry(entry, 0x11223344, false), 0);
    EXPECT_EQ(Hex(entry, 12), "020103000300000044332211");

    QanZTiffExifTag ascii;
    ascii.SetASCII(271, "ab"); // count 3: inline with a zero pad byte
    int64_t size = 0;
    EXPECT_FALSE(ascii.GetValueByteSize(&size));
    EXPECT_EQ(size, 4);
    ASSERT_EQ(ascii.WriteEntry(entry, 99, true), 0);
    EXPECT_EQ(Hex(entry + 8, 4), "61620000");
    ascii.SetASCII(271, "abcd");
    EXPECT_TRUE(ascii.GetValueByteSize(&size));
    EXPECT_EQ(size, 6);

    QanZTiffExifTag huge; // 2^30 + 1 LONGs: 4 GiB + 4 bytes, never taken as inline
    huge.type = T::kTypeLONG;
    huge.count = (1u << 30) + 1;
    EXPECT_TRUE(huge.GetValueByteSize(&size));
    EXPECT_EQ(size, 4 * ((int64_t{1} << 30) + 1));
    ASSERT_EQ(huge.WriteEntry(entry, 500, true), 0);
    EXPECT_EQ(Hex(entry + 8, 4), "000001f4");
}

TEST(QanZTiffExifTag, AbsurdCountsAreRefusedBeforeAnythingIsAllocated)
{
    struct Case {
        int32_t type;
        uint32_t count;
    } cases[] = {{T::kTypeDOUBLE, 0xFFFFFFFFu}, {T::kTypeLONG, 0x40000000u}, {T::kTypeBYTE, 0x80000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        QanZTiffExifTag tag;
        tag.type = c.type;
        tag.count = c.count;
        tag.valueOffset = 0xFFFFFFF0u;
        int64_t offset = 0, size = 0;
        ASSERT_TRUE(tag.GetDataRange(&offset, &size));
        EXPECT_EQ(offset, 0xFFFFFFF0);
        EXPECT_EQ(size, static_cast<int64_t>(c.count) * QanZTiffExifBasicFunctions::GetTypeSize(c.type));
        const uint8_t bytes[8] = {};
        EXPECT_EQ(tag.SetValueFromFile(bytes, true), -1);
        EXPECT_FALSE(tag.HasData());
        int32_t length = 0;
        EXPECT_EQ(tag.GetValueForFile(nullptr, &length, true), -1);
    }
    // A value that is not loaded cannot be formatted.
    QanZTiffExifTag unloaded;
    unloaded.type = T::kTypeSHORT;
    unloaded.count = 1;
    uint8_t entry[12];
    EXPECT_EQ(unloaded.WriteEntry(entry, 0, true), -1);
}

// --- Round trip of every type through the entry and the out-of-line value -------------

struct RoundTripCase {
    const char* name;
    uint16_t id;
    int32_t type;
    uint32_t count;
    Bytes native;     // the value in native order
    std::string big;  // the value's file bytes, big-endian (hex, unpadded)
    std::string little;
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

template <class V>
Bytes NativeArray(std::initializer_list<V> values)
{
    Bytes out;
    for (V v : values) {
        const Bytes one = NativeOf(v);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

Bytes FromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<RoundTripCase> RoundTripCases()
{
    return {
        {"BYTE inline", 1, T::kTypeBYTE, 3, {1, 2, 0xFF}, "0102ff", "0102ff"},
        {"BYTE out of line", 2, T::kTypeBYTE, 5, {1, 2, 3, 4, 5}, "0102030405", "0102030405"},
        {"ASCII", 271, T::kTypeASCII, 6, {'C', 'a', 'n', 'o', 'n', 0}, "43616e6f6e00", "43616e6f6e00"},
        {"SHORT inline", 274, T::kTypeSHORT, 1, NativeArray<uint16_t>({0x1234}), "1234", "3412"},
        {"SHORT out of line", 258, T::kTypeSHORT, 3, NativeArray<uint16_t>({8, 0xABCD, 16}), "0008abcd0010",
         "0800cdab1000"},
        {"LONG", 256, T::kTypeLONG, 1, NativeArray<uint32_t>({0x01020304}), "01020304", "04030201"},
        {"LONG out of line", 273, T::kTypeLONG, 2, NativeArray<uint32_t>({0xDEADBEEF, 7}), "deadbeef00000007",
         "efbeadde07000000"},
        {"RATIONAL", 282, T::kTypeRATIONAL, 2, NativeArray<uint32_t>({72, 1, 0xFFFFFFFF, 3}),
         "0000004800000001ffffffff00000003", "4800000001000000ffffffff03000000"},
        {"SBYTE", 3, T::kTypeSBYTE, 2, NativeArray<int8_t>({-1, 5}), "ff05", "ff05"},
        {"UNDEFINED", 36864, T::kTypeUNDEFINED, 4, {'0', '2', '3', '0'}, "30323330", "30323330"},
        {"UNDEFINED odd out of line", 37500, T::kTypeUNDEFINED, 7, {1, 2, 3, 4, 5, 6, 7}, "01020304050607",
         "01020304050607"},
        {"SSHORT", 4, T::kTypeSSHORT, 2, NativeArray<int16_t>({-2, 300}), "fffe012c", "feff2c01"},
        {"SLONG", 5, T::kTypeSLONG, 2, NativeArray<int32_t>({-2, 1}), "fffffffe00000001", "feffffff01000000"},
        {"SRATIONAL", 37380, T::kTypeSRATIONAL, 1, NativeArray<int32_t>({-1, 3}), "ffffffff00000003",
         "ffffffff03000000"},
        {"FLOAT", 6, T::kTypeFLOAT, 2, NativeArray<float>({1.5f, -2.0f}), "3fc00000c0000000", "0000c03f000000c0"},
        {"DOUBLE", 7, T::kTypeDOUBLE, 1, NativeArray<double>({1.5}), "3ff8000000000000", "000000000000f83f"},
        {"IFD", 330, T::kTypeIFD, 1, NativeArray<uint32_t>({0x2000}), "00002000", "00200000"},
        {"IFD out of line", 330, T::kTypeIFD, 2, NativeArray<uint32_t>({0x2000, 0x3000}), "0000200000003000",
         "0020000000300000"},
        {"many SHORTs", 50712, T::kTypeSHORT, 300, NativeArray<uint16_t>({}), "", ""},
    };
}

TEST(QanZTiffExifTag, EveryTypeRoundTripsThroughEntryAndValueInBothByteOrders)
{
    std::vector<RoundTripCase> cases = RoundTripCases();
    // A long table: every element 0x0102.
    RoundTripCase& many = cases.back();
    for (uint32_t i = 0; i < many.count; ++i) {
        const Bytes one = NativeOf<uint16_t>(0x0102);
        many.native.insert(many.native.end(), one.begin(), one.end());
    }
    many.big = Repeat("0102", 300);
    many.little = Repeat("0201", 300);

    for (const RoundTripCase& c : cases) {
        for (const bool bigEndian : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? " MM" : " II"));
            QanZTiffExifTag tag;
            tag.tagId = c.id;
            tag.type = c.type;
            tag.count = c.count;
            std::memcpy(tag.value.Alloc(static_cast<int32_t>(c.native.size()), true), c.native.data(),
                        c.native.size());

            // A small file: header area, the entry at 10, the value area at 100.
            Bytes file(100 + 600 + 2, 0xEE);
            const uint32_t valuePosition = 100;
            uint8_t* entry = file.data() + 10;
            ASSERT_EQ(tag.WriteEntry(entry, valuePosition, bigEndian), 0);
            EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT16U(entry, bigEndian), c.id);
            EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT16U(entry + 2, bigEndian), c.type);
            EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(entry + 4, bigEndian), c.count);

            int64_t padded = 0;
            const bool outOfLine = tag.GetValueByteSize(&padded);
            const std::string expected = bigEndian ? c.big : c.little;
            if (outOfLine) {
                int32_t length = 0;
                ASSERT_EQ(tag.GetValueForFile(nullptr, &length, bigEndian), 0);
                EXPECT_EQ(length, padded);
                file.resize(valuePosition + static_cast<size_t>(length)); // shrinks: the entry stays put
                ASSERT_EQ(tag.GetValueForFile(file.data() + valuePosition, &length, bigEndian), 0);
                EXPECT_EQ(Hex(file.data() + valuePosition, expected.size() / 2), expected);
                if (static_cast<size_t>(length) > expected.size() / 2) {
                    EXPECT_EQ(file[valuePosition + expected.size() / 2], 0); // the pad byte
                }
            } else {
                const Bytes inlineBytes = FromHex(expected);
                EXPECT_EQ(Hex(entry + 8, inlineBytes.size()), expected);
                for (size_t i = inlineBytes.size(); i < 4; ++i)
                    EXPECT_EQ(entry[8 + i], 0);
            }

            QanZTiffExifTag read;
            ASSERT_EQ(read.ReadEntry(entry, 10, bigEndian), 0);
            EXPECT_EQ(read.tagId, c.id);
            EXPECT_EQ(read.type, c.type);
            EXPECT_EQ(read.count, c.count);
            if (outOfLine) {
                EXPECT_FALSE(read.HasData());
                int64_t offset = 0, size = 0;
                ASSERT_TRUE(read.GetDataRange(&offset, &size));
                EXPECT_EQ(offset, valuePosition);
                ASSERT_LE(offset + size, static_cast<int64_t>(file.size()));
                ASSERT_EQ(read.SetValueFromFile(file.data() + offset, bigEndian), 0);
            } else {
                EXPECT_EQ(read.valueOffset, 18u);
            }
            ASSERT_TRUE(read.HasData());
            ASSERT_EQ(read.value.GetCount(), static_cast<int32_t>(c.native.size()));
            EXPECT_EQ(Hex(read.value.GetData(), c.native.size()), Hex(c.native.data(), c.native.size()));
        }
    }
}

} // namespace
