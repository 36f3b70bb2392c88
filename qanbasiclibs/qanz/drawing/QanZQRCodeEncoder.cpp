#include "qanbasiclibs/qanz/drawing/QanZQRCodeEncoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZRecordIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

constexpr char kTag[] = "QRCodeTCCB";
constexpr int32_t kTagBytes = 10;
constexpr int32_t kRecordVersion = 1;
constexpr uint8_t kData = 1, kDark = 2, kFunction = 4;

// Error-correction codewords per block and block counts by level (L, M, Q, H)
// and version (index 0 unused), as the standard's block table gives them.
constexpr int8_t kEccPerBlock[4][41] = {
    {-1, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr int8_t kBlockCount[4][41] = {
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// Byte-mode capacities at level L of versions 1 to 21 (version 22 holds 1003).
constexpr int32_t kByteLimitsL[21] = {17,  32,  53,  78,  106, 134, 154, 192, 230, 271, 321,
                                      367, 425, 458, 520, 586, 644, 718, 792, 858, 929};

struct Gf {
    uint8_t exp[512];
    uint8_t log[256];
};

const Gf& Field()
{
    static const Gf gf = [] {
        Gf g{};
        int32_t x = 1;
        for (int32_t i = 0; i < 255; ++i) {
            g.exp[i] = static_cast<uint8_t>(x);
            g.log[x] = static_cast<uint8_t>(i);
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        for (int32_t i = 255; i < 512; ++i)
            g.exp[i] = g.exp[i - 255];
        return g;
    }();
    return gf;
}

uint8_t Multiply(uint8_t a, uint8_t b)
{
    if (a == 0 || b == 0)
        return 0;
    const Gf& g = Field();
    return g.exp[g.log[a] + g.log[b]];
}

// Coefficients after the leading 1 of the generator of degree e.
std::vector<uint8_t> Generator(int32_t e)
{
    std::vector<uint8_t> poly(static_cast<size_t>(e), 0);
    poly[static_cast<size_t>(e) - 1] = 1;
    uint8_t root = 1;
    for (int32_t i = 0; i < e; ++i) {
        for (int32_t j = 0; j < e; ++j) {
            poly[j] = Multiply(poly[j], root);
            if (j + 1 < e)
                poly[j] ^= poly[j + 1];
        }
        root = Multiply(root, 2);
    }
    return poly;
}

int32_t AlphanumericValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    const char* other = " $%*+-./:";
    const char* p = c != 0 ? std::strchr(other, c) : nullptr;
    return p ? 36 + static_cast<int32_t>(p - other) : -1;
}

// The 13-bit value of a Shift-JIS pair, -1 for a pair outside the kanji set.
int32_t KanjiValue(uint8_t first, uint8_t second)
{
    int32_t base;
    if (first >= 0x81 && first <= 0x9F)
        base = (first - 0x81) * 0xC0;
    else if (first >= 0xE0 && first <= 0xEB)
        base = (first - 0xC1) * 0xC0;
    else
        return -1;
    if (!((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFC)))
        return -1;
    const int32_t v = base + second - 0x40;
    return v < 0x2000 ? v : -1;
}

std::array<QanZQRCodeEncoder::Version, 41> MakeVersions()
{
    std::array<QanZQRCodeEncoder::Version, 41> table{};
    for (int32_t v = 1; v <= 40; ++v) {
        QanZQRCodeEncoder::Version& t = table[v];
        t.m_Modules = 17 + 4 * v;
        int32_t raw = (16 * v + 128) * v + 64;
        const int32_t aligns = v >= 2 ? v / 7 + 2 : 0;
        if (v >= 2)
            raw -= (25 * aligns - 10) * aligns - 55;
        if (v >= 7)
            raw -= 36;
        t.m_Codewords = raw / 8;
        t.m_RemainderBits = raw % 8;
        const int32_t widths[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
        const int32_t* w = widths[v <= 9 ? 0 : v <= 26 ? 1 : 2];
        std::copy(w, w + 4, t.m_CountBits);
        for (int32_t l = 0; l < 4; ++l) {
            QanZQRCodeEncoder::Level& level = t.m_Levels[l];
            const int32_t blocks = kBlockCount[l][v], e = kEccPerBlock[l][v];
            level.m_EccPerBlock = e;
            level.m_DataCodewords = t.m_Codewords - blocks * e;
            const int32_t longBlocks = t.m_Codewords % blocks;
            level.m_Blocks[0] = blocks - longBlocks;
            level.m_Blocks[1] = longBlocks;
            level.m_BlockData[0] = t.m_Codewords / blocks - e;
            level.m_BlockData[1] = level.m_BlockData[0] + 1;
            for (int32_t mode = 0; mode < 4; ++mode) {
                const int32_t bits = level.m_DataCodewords * 8 - 4 - t.m_CountBits[mode];
                int32_t capacity;
                switch (mode) {
                case 0:
                    capacity = bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
                    break;
                case 1:
                    capacity = bits / 11 * 2 + (bits % 11 >= 6 ? 1 : 0);
                    break;
                case 2:
                    capacity = bits / 8;
                    break;
                default:
                    capacity = bits / 13;
                    break;
                }
                level.m_Capacity[mode] = capacity;
            }
        }
        t.m_AlignCount = aligns;
        if (aligns > 0) {
            const int32_t step = v == 32 ? 26 : (v * 4 + aligns * 2 + 1) / (aligns * 2 - 2) * 2;
            t.m_Align[0] = 6;
            for (int32_t i = aligns - 1, p = t.m_Modules - 7; i >= 1; --i, p -= step)
                t.m_Align[i] = p;
        }
    }
    return table;
}

uint32_t VersionWord(int32_t version)
{
    uint32_t rem = static_cast<uint32_t>(version);
    for (int32_t i = 0; i < 12; ++i)
        rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
    return (static_cast<uint32_t>(version) << 12) | (rem & 0xFFF);
}

uint32_t FormatWord(int32_t level, int32_t mask)
{
    const uint32_t data = (static_cast<uint32_t>(level ^ 1) << 3) | static_cast<uint32_t>(mask);
    uint32_t rem = data;
    for (int32_t i = 0; i < 10; ++i)
        rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    return ((data << 10) | (rem & 0x3FF)) ^ 0x5412;
}

constexpr int8_t kFormatList1[15][2] = {{0, 8},  {1, 8},  {2, 8},  {3, 8},  {4, 8},  {5, 8},  {7, 8}, {8, 8},
                                        {-7, 8}, {-6, 8}, {-5, 8}, {-4, 8}, {-3, 8}, {-2, 8}, {-1, 8}};
constexpr int8_t kFormatList2[15][2] = {{8, -1}, {8, -2}, {8, -3}, {8, -4}, {8, -5}, {8, -6}, {8, -7}, {8, -8},
                                        {8, 7},  {8, 5},  {8, 4},  {8, 3},  {8, 2},  {8, 1},  {8, 0}};

bool MaskCondition(int32_t mask, int32_t i, int32_t j)
{
    switch (mask) {
    case 0:
        return (i + j) % 2 == 0;
    case 1:
        return i % 2 == 0;
    case 2:
        return j % 3 == 0;
    case 3:
        return (i + j) % 3 == 0;
    case 4:
        return (i / 2 + j / 3) % 2 == 0;
    case 5:
        return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
        return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default:
        return ((i * j) % 3 + (i + j) % 2) % 2 == 0;
    }
}

} // namespace

const QanZQRCodeEncoder::Version* QanZQRCodeEncoder::GetVersion(int32_t version)
{
    static const std::array<Version, 41> table = MakeVersions();
    return version >= 1 && version <= 40 ? &table[static_cast<size_t>(version)] : nullptr;
}

void QanZQRCodeEncoder::Init()
{
    m_Version = 1;
    m_Mode = 0;
    m_Level = 0;
    m_Mask = -1;
    m_ModuleSize = 1;
    m_TextLength = 0;
}

int16_t QanZQRCodeEncoder::SetParam(int32_t version, int32_t mode, int32_t level, int32_t mask, int32_t moduleSize)
{
    int16_t result = 0;
    if (version >= 1 && version <= 40)
        m_Version = static_cast<int16_t>(version);
    else
        result = -1;
    // Mode and level index four-entry tables.
    if (mode >= 0 && mode <= 3)
        m_Mode = static_cast<int16_t>(mode);
    else
        result = -1;
    if (level >= 0 && level <= 3)
        m_Level = static_cast<int16_t>(level);
    else
        result = -1;
    if (mask >= -1 && mask <= 7)
        m_Mask = static_cast<int16_t>(mask);
    else
        result = -1;
    if (moduleSize < 1 || moduleSize > kMaxModuleSize)
        return -1;
    m_ModuleSize = static_cast<int16_t>(moduleSize);
    return result;
}

int16_t QanZQRCodeEncoder::GetParam(int32_t* version, int32_t* mode, int32_t* level, int32_t* mask,
                                    int32_t* moduleSize) const
{
    if (version)
        *version = m_Version;
    if (mode)
        *mode = m_Mode;
    if (level)
        *level = m_Level;
    if (mask)
        *mask = m_Mask;
    if (moduleSize)
        *moduleSize = m_ModuleSize;
    return 0;
}

int16_t QanZQRCodeEncoder::GetText(QanZString* text) const
{
    if (!text || m_TextLength <= 0)
        return -1;
    text->SetBuffer(m_Text, m_TextLength);
    return 0;
}

int16_t QanZQRCodeEncoder::GetTextLines(QanZString* line1, QanZString* line2, QanZString* line3) const
{
    if (m_TextLength <= 0)
        return -1;
    const std::string text(reinterpret_cast<const char*>(m_Text), static_cast<size_t>(m_TextLength));
    if (std::count(text.begin(), text.end(), '\n') != 2)
        return -1;
    const size_t a = text.find('\n'), b = text.find('\n', a + 1);
    std::string lines[3] = {text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)};
    QanZString* out[3] = {line1, line2, line3};
    for (int32_t i = 0; i < 3; ++i) {
        if (!lines[i].empty() && lines[i].back() == '\r')
            lines[i].pop_back();
        if (out[i])
            out[i]->SetBuffer(lines[i].data(), static_cast<int32_t>(lines[i].size()));
    }
    return 0;
}

bool QanZQRCodeEncoder::StoreText(const uint8_t* bytes, int32_t length, bool chooseVersion)
{
    if (chooseVersion) {
        const int32_t version = ChooseVersion(length, m_Mode, m_Level);
        if (version > 0)
            SetParam(version, m_Mode, m_Level, m_Mask, m_ModuleSize);
    }
    const Version* v = GetVersion(m_Version);
    const int32_t capacity = v->m_Levels[m_Level].m_Capacity[m_Mode] * (m_Mode == kModeKanji ? 2 : 1);
    if (length > capacity || length > kMaxText || length < 0)
        return false;
    if (length > 0)
        std::memcpy(m_Text, bytes, static_cast<size_t>(length));
    m_TextLength = length;
    return true;
}

int16_t QanZQRCodeEncoder::SetText(const QanZString& text, bool chooseVersion)
{
    const QanZString copy(text);
    const char* p = copy.GetText();
    return StoreText(reinterpret_cast<const uint8_t*>(p), static_cast<int32_t>(std::strlen(p)), chooseVersion) ? 0
                                                                                                                : -1;
}

int16_t QanZQRCodeEncoder::SetTextLines(const QanZString& line1, const QanZString& line2, const QanZString& line3,
                                        bool chooseVersion)
{
    const std::string text = std::string(QanZString(line1).GetText()) + "\r\n" + QanZString(line2).GetText() +
                             "\r\n" + QanZString(line3).GetText();
    return SetText(QanZString(text.c_str()), chooseVersion);
}

int32_t QanZQRCodeEncoder::ChooseVersion(int32_t length, int32_t mode, int32_t level)
{
    if (mode != kModeByte || level != 0)
        return -1;
    for (int32_t v = 0; v < 21; ++v)
        if (length <= kByteLimitsL[v])
            return v + 1;
    return 22;
}

int32_t QanZQRCodeEncoder::ChooseVersionForBuffer(const uint8_t* bytes, int32_t length, int32_t mode, int32_t level)
{
    return bytes ? ChooseVersion(length, mode, level) : -1;
}

int16_t QanZQRCodeEncoder::SetTextFromBuffer(const uint8_t* bytes, int32_t length, bool chooseVersion)
{
    if (!bytes && length > 0)
        return -1;
    const int32_t n = bytes ? static_cast<int32_t>(std::find(bytes, bytes + length, 0) - bytes) : 0;
    return StoreText(bytes, n, chooseVersion) ? 0 : -1;
}

int16_t QanZQRCodeEncoder::CopyTextToBuffer(uint8_t* buffer, int32_t size, int32_t* length) const
{
    if (m_TextLength <= 0 || !buffer || size < m_TextLength)
        return -1;
    std::memcpy(buffer, m_Text, static_cast<size_t>(m_TextLength));
    if (length)
        *length = m_TextLength;
    return 0;
}

int16_t QanZQRCodeEncoder::CopyFrom(const QanZQRCodeEncoder& other)
{
    if (other.m_Version >= 1 && other.m_Version <= 40)
        m_Version = other.m_Version;
    if (other.m_Mode >= 0 && other.m_Mode <= 3)
        m_Mode = other.m_Mode;
    if (other.m_Level >= 0 && other.m_Level <= 3)
        m_Level = other.m_Level;
    if (other.m_Mask >= -1 && other.m_Mask <= 7)
        m_Mask = other.m_Mask;
    if (other.m_ModuleSize > 0 && other.m_ModuleSize <= kMaxModuleSize)
        m_ModuleSize = other.m_ModuleSize;
    if (other.m_TextLength > 0)
        return StoreText(other.m_Text, other.m_TextLength, false) ? 0 : -1;
    return 0;
}

void QanZQRCodeEncoder::PutBits(uint32_t value, int32_t count)
{
    const int32_t capacity = GetVersion(m_Version)->m_Levels[m_Level].m_DataCodewords;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (m_BitByte >= capacity)
            return;
        if ((value >> i) & 1)
            m_DataCodewords[m_BitByte] |= static_cast<uint8_t>(1 << m_BitPosition);
        if (--m_BitPosition < 0) {
            m_BitPosition = 7;
            ++m_BitByte;
        }
    }
}

int32_t QanZQRCodeEncoder::GetRemainingDataBits() const
{
    const int32_t capacity = GetVersion(m_Version)->m_Levels[m_Level].m_DataCodewords;
    return capacity * 8 - (m_BitByte * 8 + (7 - m_BitPosition));
}

int16_t QanZQRCodeEncoder::EncodeData()
{
    const Version* v = GetVersion(m_Version);
    const int32_t capacity = v->m_Levels[m_Level].m_DataCodewords;
    std::memset(m_DataCodewords, 0, sizeof m_DataCodewords);
    m_BitByte = 0;
    m_BitPosition = 7;
    const int32_t n = m_TextLength;
    const uint8_t* t = m_Text;
    if (m_Mode == kModeKanji && n % 2 != 0)
        return -1;
    PutBits(1u << m_Mode, 4);
    PutBits(static_cast<uint32_t>(m_Mode == kModeKanji ? n / 2 : n), v->m_CountBits[m_Mode]);
    switch (m_Mode) {
    case kModeNumeric:
        for (int32_t i = 0; i < n; ++i)
            if (t[i] < '0' || t[i] > '9')
                return -1;
        for (int32_t i = 0; i < n; i += 3) {
            const int32_t k = std::min(3, n - i);
            uint32_t value = 0;
            for (int32_t j = 0; j < k; ++j)
                value = value * 10 + (t[i + j] - '0');
            PutBits(value, k == 3 ? 10 : k == 2 ? 7 : 4);
        }
        break;
    case kModeAlphanumeric:
        for (int32_t i = 0; i < n; ++i)
            if (t[i] >= 0x80 || AlphanumericValue(t[i]) < 0)
                return -1;
        for (int32_t i = 0; i < n; i += 2) {
            if (i + 1 < n)
                PutBits(static_cast<uint32_t>(AlphanumericValue(t[i]) * 45 + AlphanumericValue(t[i + 1])), 11);
            else
                PutBits(static_cast<uint32_t>(AlphanumericValue(t[i])), 6);
        }
        break;
    case kModeByte:
        for (int32_t i = 0; i < n; ++i)
            PutBits(t[i], 8);
        break;
    default:
        for (int32_t i = 0; i < n; i += 2)
            if (KanjiValue(t[i], t[i + 1]) < 0)
                return -1;
        for (int32_t i = 0; i < n; i += 2)
            PutBits(static_cast<uint32_t>(KanjiValue(t[i], t[i + 1])), 13);
        break;
    }
    const int32_t left = GetRemainingDataBits();
    if (left > 0)
        PutBits(0, std::min(left, 4));
    if (m_BitPosition != 7) {
        m_BitPosition = 7;
        ++m_BitByte;
    }
    for (uint8_t pad = 0xEC; m_BitByte < capacity; pad ^= 0xEC ^ 0x11)
        m_DataCodewords[m_BitByte++] = pad;
    return 0;
}

void QanZQRCodeEncoder::MakeErrorCorrection()
{
    const Level& level = GetVersion(m_Version)->m_Levels[m_Level];
    const int32_t e = level.m_EccPerBlock;
    const std::vector<uint8_t> generator = Generator(e);
    const uint8_t* data = m_DataCodewords;
    uint8_t* ecc = m_EccCodewords;
    for (int32_t group = 0; group < 2; ++group) {
        for (int32_t b = 0; b < level.m_Blocks[group]; ++b) {
            const int32_t k = level.m_BlockData[group];
            std::vector<uint8_t> remainder(static_cast<size_t>(e), 0);
            for (int32_t i = 0; i < k; ++i) {
                const uint8_t factor = data[i] ^ remainder[0];
                std::rotate(remainder.begin(), remainder.begin() + 1, remainder.end());
                remainder.back() = 0;
                for (int32_t j = 0; j < e; ++j)
                    remainder[j] ^= Multiply(generator[j], factor);
            }
            std::memcpy(ecc, remainder.data(), static_cast<size_t>(e));
            data += k;
            ecc += e;
        }
    }
}

void QanZQRCodeEncoder::InterleaveCodewords()
{
    const Level& level = GetVersion(m_Version)->m_Levels[m_Level];
    const int32_t blocks = level.m_Blocks[0] + level.m_Blocks[1];
    const int32_t longest = level.m_Blocks[1] > 0 ? level.m_BlockData[1] : level.m_BlockData[0];
    int32_t out = 0;
    for (int32_t j = 0; j < longest; ++j) {
        int32_t start = 0;
        for (int32_t b = 0; b < blocks; ++b) {
            const int32_t k = level.m_BlockData[b < level.m_Blocks[0] ? 0 : 1];
            if (j < k)
                m_FinalCodewords[out++] = m_DataCodewords[start + j];
            start += k;
        }
    }
    for (int32_t j = 0; j < level.m_EccPerBlock; ++j)
        for (int32_t b = 0; b < blocks; ++b)
            m_FinalCodewords[out++] = m_EccCodewords[b * level.m_EccPerBlock + j];
}

void QanZQRCodeEncoder::SetFunction(int32_t row, int32_t column, bool dark)
{
    const int32_t m = GetModules();
    if (row < 0)
        row += m;
    if (column < 0)
        column += m;
    if (row >= 0 && row < m && column >= 0 && column < m)
        m_Matrix[row][column] = static_cast<uint8_t>(kFunction | (dark ? kDark : 0));
}

int32_t QanZQRCodeEncoder::GetModules() const
{
    return 17 + 4 * m_Version;
}

void QanZQRCodeEncoder::PlaceFunctionPatterns()
{
    const Version* v = GetVersion(m_Version);
    const int32_t m = v->m_Modules;
    std::memset(m_Matrix, 0, sizeof m_Matrix);
    const int32_t corners[3][2] = {{0, 0}, {0, m - 7}, {m - 7, 0}};
    for (const auto& c : corners)
        for (int32_t i = 0; i < 7; ++i)
            for (int32_t j = 0; j < 7; ++j) {
                const int32_t d = std::max(std::abs(i - 3), std::abs(j - 3));
                SetFunction(c[0] + i, c[1] + j, d != 2);
            }
    for (int32_t k = 0; k < 8; ++k) {
        SetFunction(k, 7, false);
        SetFunction(7, k, false);
        SetFunction(k, m - 8, false);
        SetFunction(7, m - 1 - k, false);
        SetFunction(m - 8, k, false);
        SetFunction(m - 1 - k, 7, false);
    }
    for (int32_t a = 0; a < v->m_AlignCount; ++a)
        for (int32_t b = 0; b < v->m_AlignCount; ++b) {
            const int32_t r = v->m_Align[a], c = v->m_Align[b];
            if (m_Matrix[r][c] & kFunction)
                continue;
            for (int32_t i = -2; i <= 2; ++i)
                for (int32_t j = -2; j <= 2; ++j)
                    SetFunction(r + i, c + j, std::max(std::abs(i), std::abs(j)) != 1);
        }
    for (int32_t k = 7; k <= m - 8; ++k) {
        if (!(m_Matrix[6][k] & kFunction))
            SetFunction(6, k, k % 2 == 0);
        if (!(m_Matrix[k][6] & kFunction))
            SetFunction(k, 6, k % 2 == 0);
    }
    for (int32_t i = 0; i < 15; ++i) {
        SetFunction(kFormatList1[i][0], kFormatList1[i][1], false);
        SetFunction(kFormatList2[i][0], kFormatList2[i][1], false);
    }
    SetFunction(m - 8, 8, false);
    if (m_Version >= 7)
        for (int32_t k = 0; k < 18; ++k) {
            SetFunction(m - 11 + k % 3, k / 3, false);
            SetFunction(k / 3, m - 11 + k % 3, false);
        }
}

void QanZQRCodeEncoder::NextModule()
{
    const int32_t m = GetModules();
    do {
        const int32_t step = m_ColumnStep;
        m_CursorColumn = static_cast<int16_t>(m_CursorColumn + step);
        if (step == 1)
            m_CursorRow = static_cast<int16_t>(m_CursorRow + m_RowStep);
        m_ColumnStep = static_cast<int16_t>(-m_ColumnStep);
        if (m_CursorRow < 0 || m_CursorRow >= m) {
            m_RowStep = static_cast<int16_t>(-m_RowStep);
            m_CursorRow = static_cast<int16_t>(m_CursorRow + m_RowStep);
            m_CursorColumn = static_cast<int16_t>(m_CursorColumn - 2);
            if (m_CursorColumn == 6)
                m_CursorColumn = 5;
        }
        if (m_CursorColumn < 0)
            return; // past the last column pair
    } while (m_Matrix[m_CursorRow][m_CursorColumn] & kFunction);
}

void QanZQRCodeEncoder::PlaceCodewords()
{
    const int32_t m = GetModules();
    m_CursorColumn = static_cast<int16_t>(m - 1);
    m_CursorRow = static_cast<int16_t>(m - 1);
    m_ColumnStep = -1;
    m_RowStep = -1;
    const int32_t total = GetVersion(m_Version)->m_Codewords;
    for (int32_t i = 0; i < total; ++i)
        for (int32_t bit = 7; bit >= 0; --bit) {
            if (m_CursorColumn < 0)
                return;
            if ((m_FinalCodewords[i] >> bit) & 1)
                m_Matrix[m_CursorRow][m_CursorColumn] |= kData;
            NextModule();
        }
}

void QanZQRCodeEncoder::ApplyMask(int32_t mask)
{
    const int32_t m = GetModules();
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < m; ++j) {
            uint8_t& module = m_Matrix[i][j];
            if (module & kFunction)
                continue;
            const bool dark = ((module & kData) != 0) != MaskCondition(mask, i, j);
            module = static_cast<uint8_t>((module & ~kDark) | (dark ? kDark : 0));
        }
}

int32_t QanZQRCodeEncoder::CountPenalty() const
{
    const int32_t m = GetModules();
    const auto dark = [this](int32_t i, int32_t j) { return (m_Matrix[i][j] & kDark) != 0; };
    int32_t score = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        // pass 0 rows, pass 1 columns
        const auto at = [&](int32_t line, int32_t p) { return pass == 0 ? dark(line, p) : dark(p, line); };
        for (int32_t line = 0; line < m; ++line) {
            int32_t run = 1;
            for (int32_t p = 1; p <= m; ++p) {
                if (p < m && at(line, p) == at(line, p - 1)) {
                    ++run;
                    continue;
                }
                if (run >= 5)
                    score += run - 2;
                run = 1;
            }
            static constexpr bool kFinder[7] = {true, false, true, true, true, false, true};
            for (int32_t p = 0; p + 7 <= m; ++p) {
                bool match = (p == 0 || !at(line, p - 1)) && (p + 7 == m || !at(line, p + 7));
                for (int32_t k = 0; k < 7 && match; ++k)
                    match = at(line, p + k) == kFinder[k];
                if (match)
                    score += 40;
            }
        }
    }
    int64_t darkCount = 0;
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < m; ++j) {
            darkCount += dark(i, j);
            if (i + 1 < m && j + 1 < m && dark(i, j) == dark(i + 1, j) && dark(i, j) == dark(i, j + 1) &&
                dark(i, j) == dark(i + 1, j + 1))
                score += 3;
        }
    const int64_t total = static_cast<int64_t>(m) * m;
    score += static_cast<int32_t>(10 * (std::llabs(100 * darkCount / total - 50) / 5));
    return score;
}

int32_t QanZQRCodeEncoder::SelectMask()
{
    int32_t best = 0, bestScore = INT32_MAX;
    for (int32_t mask = 0; mask < 8; ++mask) {
        ApplyMask(mask);
        const int32_t score = CountPenalty();
        if (score < bestScore) {
            bestScore = score;
            best = mask;
        }
    }
    return best;
}

void QanZQRCodeEncoder::PlaceFormatAndVersion()
{
    const int32_t m = GetModules();
    const uint32_t format = FormatWord(m_Level, m_Mask);
    const auto darken = [this, m](int32_t row, int32_t column) {
        if (row < 0)
            row += m;
        if (column < 0)
            column += m;
        m_Matrix[row][column] |= kDark;
    };
    for (int32_t i = 0; i < 15; ++i)
        if ((format >> i) & 1) {
            darken(kFormatList1[i][0], kFormatList1[i][1]);
            darken(kFormatList2[i][0], kFormatList2[i][1]);
        }
    darken(m - 8, 8);
    if (m_Version >= 7) {
        const uint32_t word = VersionWord(m_Version);
        for (int32_t k = 0; k < 18; ++k)
            if ((word >> k) & 1) {
                darken(m - 11 + k % 3, k / 3);
                darken(k / 3, m - 11 + k % 3);
            }
    }
}

int16_t QanZQRCodeEncoder::RenderToBitmap(QanZTccb* bitmap)
{
    const int32_t m = GetModules();
    const int32_t s = m_ModuleSize;
    const int32_t side = (m + 8) * s;
    QanZTccbSequential* writer =
        bitmap->OpenSequential(QanZRect(0, 0, side, side), true, 0, false, QanZTccbSequential::kOpCopy, nullptr,
                               nullptr);
    if (!writer)
        return -1;
    std::vector<uint8_t> white(static_cast<size_t>(side) * 4, 255), row(static_cast<size_t>(side) * 4);
    int16_t result = 0;
    for (int32_t y = 0; y < 4 * s && result == 0; ++y)
        result = writer->WriteLine(white.data());
    for (int32_t i = 0; i < m && result == 0; ++i) {
        std::fill(row.begin(), row.end(), 255);
        for (int32_t j = 0; j < m; ++j)
            if (m_Matrix[i][j] & kDark)
                for (int32_t k = 0; k < s; ++k) {
                    uint8_t* p = &row[static_cast<size_t>((4 + j) * s + k) * 4];
                    p[0] = p[1] = p[2] = 0;
                }
        for (int32_t y = 0; y < s && result == 0; ++y)
            result = writer->WriteLine(row.data());
    }
    for (int32_t y = 0; y < 4 * s && result == 0; ++y)
        result = writer->WriteLine(white.data());
    const int16_t closed = bitmap->CloseSequential(writer);
    return result != 0 ? result : closed;
}

int16_t QanZQRCodeEncoder::EncodeToBitmap(QanZTccb* bitmap)
{
    if (!bitmap || m_TextLength <= 0 || bitmap->GetPixelSize() != 4)
        return -1;
    if (EncodeData() != 0)
        return -1;
    MakeErrorCorrection();
    InterleaveCodewords();
    PlaceFunctionPatterns();
    PlaceCodewords();
    if (m_Mask < 0)
        m_Mask = static_cast<int16_t>(SelectMask());
    ApplyMask(m_Mask);
    PlaceFormatAndVersion();
    return RenderToBitmap(bitmap) == 0 ? 0 : -1;
}

bool QanZQRCodeEncoder::IsDark(int32_t row, int32_t column) const
{
    const int32_t m = GetModules();
    return row >= 0 && column >= 0 && row < m && column < m && (m_Matrix[row][column] & kDark) != 0;
}

int16_t QanZQRCodeEncoder::Write(QanZFileFormat* file) const
{
    if (!file)
        return -1;
    uint8_t head[kTagBytes + 4 + 10 + 4];
    std::memcpy(head, kTag, kTagBytes);
    QanZRecordPut32(head + 10, kRecordVersion);
    const int16_t values[5] = {m_Version, m_Mode, m_Level, m_Mask, m_ModuleSize};
    for (int32_t i = 0; i < 5; ++i) {
        head[14 + 2 * i] = static_cast<uint8_t>(values[i]);
        head[15 + 2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(values[i]) >> 8);
    }
    QanZRecordPut32(head + 24, static_cast<uint32_t>(std::max(m_TextLength, 0)));
    if (const int16_t result = file->WriteChunkData(head, sizeof head); result != 0)
        return result;
    if (m_TextLength > 0)
        return file->WriteChunkData(m_Text, static_cast<size_t>(m_TextLength));
    return 0;
}

int16_t QanZQRCodeEncoder::Read(QanZFileFormat* file)
{
    if (!file)
        return -1;
    int64_t start = 0;
    int16_t result = file->Tell(&start);
    if (result != 0)
        return result;
    const auto fail = [&](int16_t code) {
        file->Seek(start);
        return code;
    };
    uint8_t head[kTagBytes + 4 + 10 + 4];
    if ((result = file->ReadData(head, sizeof head)) != 0)
        return fail(result);
    const bool big = file->IsBigEndian();
    if (std::memcmp(head, kTag, kTagBytes) != 0 || QanZRecordGet32(head + 10, big) != kRecordVersion)
        return fail(-1);
    int16_t values[5];
    for (int32_t i = 0; i < 5; ++i) {
        const uint8_t* p = head + 14 + 2 * i;
        values[i] = static_cast<int16_t>(big ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
    }
    const int32_t length = static_cast<int32_t>(QanZRecordGet32(head + 24, big));
    // The text must fit the record's field and the data that holds it.
    const int64_t left = QanZRecordBytesLeft(*file, start + static_cast<int64_t>(sizeof head));
    if (length > kMaxText || (length > 0 && left >= 0 && length > left))
        return fail(-1);
    std::vector<uint8_t> text(static_cast<size_t>(std::max(length, 0)));
    if (length > 0 && (result = file->ReadData(text.data(), text.size())) != 0)
        return fail(result);
    SetParam(values[0], values[1], values[2], values[3], values[4]);
    if (length > 0) {
        const int32_t n = static_cast<int32_t>(std::find(text.begin(), text.end(), 0) - text.begin());
        StoreText(text.data(), n, false);
    } else {
        m_TextLength = 0;
    }
    return 0;
}
