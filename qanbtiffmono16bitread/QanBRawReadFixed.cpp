#include "qanbtiffmono16bitread/QanBRawReadFixed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

uint16_t Clamp16(int32_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

uint16_t LittleEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint16_t BigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Sample 0 takes sample 2 and the last the third from last.
void CopyEdges(uint16_t* line, int32_t width)
{
    if (width >= 3) {
        line[0] = line[2];
        line[width - 1] = line[width - 3];
    }
}

uint32_t BigEndian32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Bytes from high down to low (inclusive), then a terminating zero.
void Reversed(char* out, const uint8_t* header, int32_t high, int32_t low)
{
    int32_t n = 0;
    for (int32_t i = high; i >= low; --i)
        out[n++] = static_cast<char>(header[i]);
    out[n] = '\0';
}

} // namespace

// --- Shared open, read and skip -------------------------------------------------------

int16_t QanBRawReadFixed::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                               int32_t* left, int32_t* top)
{
    if (AttachWholeFrame(storage, region, left, top) != 0)
        return -1;
    m_LineCounter = 0;
    int32_t w = 0;
    int32_t h = 0;
    if (SeekData() != 0 || GetValidSize(&w, &h) != 0 || w < 1 || h < 1) {
        Close();
        return -1;
    }
    try {
        m_Line.assign(static_cast<size_t>(w), 0);
        m_Raw.assign(static_cast<size_t>(LineBytes()), 0);
    } catch (...) {
        Close();
        return -1;
    }
    PutSize(width, height, w, h);
    return 0;
}

int16_t QanBRawReadFixed::Close()
{
    m_LineCounter = 0;
    return CloseBuffers();
}

const uint16_t* QanBRawReadFixed::ReadLine()
{
    if (!HasStorage() || m_Line.empty())
        return nullptr;
    if (BeforeLine(m_LineCounter) != 0)
        return nullptr;
    if (Read(m_Raw.data(), static_cast<int32_t>(m_Raw.size()), nullptr) != 0)
        return nullptr;
    Convert(m_Raw.data(), m_Line.data());
    ++m_LineCounter;
    return m_Line.data();
}

int16_t QanBRawReadFixed::GetValidSize(int32_t* width, int32_t* height)
{
    if (!HasStorage())
        return -1;
    Geometry(&m_Width, &m_Height);
    PutSize(width, height, m_Width, m_Height);
    return 0;
}

// --- The readers ----------------------------------------------------------------------------

int16_t QanBRawReadNikonD1::SeekData()
{
    return Seek(62660, QanZStorage::kSeekBegin);
}

void QanBRawReadNikonD1::Geometry(int32_t* width, int32_t* height)
{
    *width = 2012;
    *height = 1322;
}

void QanBRawReadNikonD1::Convert(const uint8_t* raw, uint16_t* line)
{
    // The stored samples, times 8, one place to the right.
    QanBRawReadUnpack12(raw, line + 1, m_Width - 2);
    for (int32_t i = 1; i <= m_Width - 2; ++i)
        line[i] = static_cast<uint16_t>(line[i] * 8);
    CopyEdges(line, m_Width);
}

void QanBRawReadFuji::Geometry(int32_t* width, int32_t* height)
{
    *width = 1312;
    *height = 1062;
}

void QanBRawReadFuji::Convert(const uint8_t* raw, uint16_t* line)
{
    static constexpr int32_t kBlack[4][2] = {{26, 24}, {24, 20}, {27, 24}, {24, 20}};
    const int32_t row = (m_LineCounter + 2) % 4;
    for (int32_t x = 0; x < m_Width; ++x) {
        const int32_t v = std::max(LittleEndian16(raw + 2 * x) - kBlack[row][x % 2], 0);
        line[x] = static_cast<uint16_t>(v * 64);
    }
}

int16_t QanBTiffMono16BitRead::Open(QanZStorage*, int32_t*, int32_t*, const QanZRect*, int32_t*, int32_t*)
{
    return -1;
}

int16_t QanBTiffMono16BitRead::Close()
{
    return -1;
}

const uint16_t* QanBTiffMono16BitRead::ReadLine()
{
    return nullptr;
}

const uint16_t* QanBRawReadTorvex::ReadLine()
{
    const uint16_t* line = QanBTiffMono16BitRead::ReadLine();
    if (!line)
        return nullptr;
    for (size_t i = 0; i < m_Line.size(); ++i)
        m_Line[i] = static_cast<uint16_t>(line[i] * 16);
    return m_Line.data();
}

int16_t QanBRawReadTorvex1::SeekData()
{
    return Seek(0, QanZStorage::kSeekBegin);
}

void QanBRawReadTorvex1::Geometry(int32_t* width, int32_t* height)
{
    *width = 3072;
    *height = 2020;
}

void QanBRawReadTorvex1::Convert(const uint8_t* raw, uint16_t* line)
{
    for (int32_t x = 0; x < m_Width; ++x)
        line[x] = Clamp16(LittleEndian16(raw + 2 * x) - 130);
    CopyEdges(line, m_Width);
}

int16_t QanBRawReadMamiya::SeekData()
{
    return Seek(6658, QanZStorage::kSeekBegin);
}

void QanBRawReadMamiya::Geometry(int32_t* width, int32_t* height)
{
    *width = 3072;
    *height = 2048;
}

void QanBRawReadMamiya::Convert(const uint8_t* raw, uint16_t* line)
{
    const int32_t black = (BigEndian16(raw) + BigEndian16(raw + 2) + BigEndian16(raw + 4)) / 3;
    for (int32_t x = 0; x < m_Width; ++x)
        line[x] = static_cast<uint16_t>(std::clamp(BigEndian16(raw + 2 * x) - black, 0, 2047) * 16);
}

void QanBRawReadOlympus::Geometry(int32_t* width, int32_t* height)
{
    *width = 2256;
    *height = 1684;
}

void QanBRawReadOlympus::Convert(const uint8_t* raw, uint16_t* line)
{
    for (int32_t x = 0; x < m_Width; ++x) {
        const int32_t v = ((raw[2 * x] << 8) | (raw[2 * x + 1] & 0xC0)) - 2048;
        line[x] = Clamp16(v >> 2);
    }
}

int16_t QanBRawReadKyocera::SeekData()
{
    // The header first, then one line is passed over.
    if (Read(m_Header, kHeaderBytes, nullptr) != 0)
        return -1;
    return Seek(3072 * 3 / 2, QanZStorage::kSeekCurrent);
}

void QanBRawReadKyocera::Geometry(int32_t* width, int32_t* height)
{
    *width = 3072;
    *height = 2046;
}

void QanBRawReadKyocera::Convert(const uint8_t* raw, uint16_t* line)
{
    QanBRawReadUnpack12(raw, line + 1, m_Width - 2);
    CopyEdges(line, m_Width);
}

int16_t QanBRawReadKyocera::SkipLines(int32_t n)
{
    if (!HasStorage() || n < 0)
        return -1;
    const int64_t bytes = static_cast<int64_t>(n) * LineBytes();
    if (bytes > INT32_MAX || Seek(static_cast<int32_t>(bytes), QanZStorage::kSeekCurrent) != 0)
        return -1;
    m_LineCounter += n;
    return 0;
}

void QanBRawReadKyocera::ParseShotInfo(const uint8_t* h, _QanFShotInfo* info)
{
    Reversed(info->Text1, h, 9, 0);
    Reversed(info->Text2, h, 20, 10);
    Reversed(info->Text3, h, 31, 21);
    Reversed(info->Text4, h, 51, 32);
    info->Code55 = h[55];
    info->ExposureFactor = std::pow(2.0, h[59] * 0.125) * 6.103515625e-05;
    const double level = BigEndian16(h + 66) / 64.0;
    if (level == 0.0) {
        info->GainR = info->GainB = info->LevelG = 1.0;
    } else {
        info->LevelG = level;
        info->GainR = BigEndian16(h + 62) / 64.0 / level;
        info->GainB = BigEndian16(h + 74) / 64.0 / level;
    }
    info->Setting79 = h[79];
    info->Setting83 = h[83];
    info->Setting87 = h[87];
    // A zero denominator gives 0.
    auto ratio = [h](int32_t at, bool isSigned) {
        const uint32_t n = BigEndian32(h + at);
        const uint32_t d = BigEndian32(h + at + 4);
        if (d == 0)
            return 0.0;
        return isSigned ? static_cast<double>(static_cast<int32_t>(n)) / static_cast<int32_t>(d)
                        : static_cast<double>(n) / d;
    };
    info->Ratio1 = ratio(88, false);
    info->Ratio2 = ratio(96, true);
    info->Ratio3 = ratio(104, false);
    info->Ratio4 = ratio(112, false);
    std::memcpy(info->Text5, h + 120, 15);
    info->Text5[15] = '\0';
    Reversed(info->Text6, h, 140, 135);
}

int16_t QanBRawReadKyocera::GetShotInfo(_QanFShotInfo* info) const
{
    if (info)
        ParseShotInfo(m_Header, info);
    return 0;
}

int16_t QanBRawReadKyocera16::SeekData()
{
    return Seek(2460 * 2, QanZStorage::kSeekBegin);
}

void QanBRawReadKyocera16::Geometry(int32_t* width, int32_t* height)
{
    *width = 2460;
    *height = 1638;
}

void QanBRawReadKyocera16::Convert(const uint8_t* raw, uint16_t* line)
{
    for (int32_t i = 0; i <= m_Width - 3; ++i)
        line[i + 1] = LittleEndian16(raw + 2 * i);
    CopyEdges(line, m_Width);
}

int16_t QanBRawReadSanyo::SeekData()
{
    return Seek(2724, QanZStorage::kSeekBegin);
}

void QanBRawReadSanyo::Geometry(int32_t* width, int32_t* height)
{
    *width = 1352;
    *height = 978;
}

void QanBRawReadSanyo::Convert(const uint8_t* raw, uint16_t* line)
{
    for (int32_t x = 0; x < m_Width; ++x) {
        const int32_t v = LittleEndian16(raw + 2 * x);
        line[x] = static_cast<uint16_t>(v <= 128 ? 0 : v - 128);
    }
}

void QanBRawReadCheez::Geometry(int32_t* width, int32_t* height)
{
    const int32_t size = m_pStorage ? m_pStorage->GetSize() - m_BaseOffset : 0;
    const bool large = size > 309759;
    *width = large ? 640 : 320;
    *height = large ? 484 : 242;
}

int16_t QanBRawReadCheez::BeforeLine(int32_t n)
{
    const int64_t position = static_cast<int64_t>(m_Width + 4) * (m_Height - 1 - n);
    if (position < 0 || position > INT32_MAX)
        return -1;
    return Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin);
}

void QanBRawReadCheez::Convert(const uint8_t* raw, uint16_t* line)
{
    for (int32_t x = 0; x < m_Width; ++x)
        line[x] = static_cast<uint16_t>(raw[x + 1] << 7);
}

int16_t QanBRawReadChinon::SeekData()
{
    return Seek(3680, QanZStorage::kSeekBegin);
}

void QanBRawReadChinon::Geometry(int32_t* width, int32_t* height)
{
    *width = 1798;
    *height = 1198;
}

void QanBRawReadChinon::Convert(const uint8_t* raw, uint16_t* line)
{
    for (int32_t i = 0; i < m_Width; ++i) {
        const int32_t v = ((raw[2 + 2 * i] & 0xC0) | (raw[3 + 2 * i] << 8)) - 2048;
        line[i] = Clamp16(v >> 1);
    }
}

int16_t QanBRawReadPanasonic0::SeekData()
{
    return Seek(12288, QanZStorage::kSeekBegin);
}

void QanBRawReadPanasonic0::Geometry(int32_t* width, int32_t* height)
{
    *width = 1632;
    *height = 1224;
}

void QanBRawReadPanasonic0::Convert(const uint8_t* raw, uint16_t* line)
{
    for (int32_t x = 0; x < m_Width; ++x)
        line[x] = LittleEndian16(raw + 2 * x);
}

int16_t QanBRawReadRGB::Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region,
                             int32_t* left, int32_t* top)
{
    if (region)
        return -1;
    m_Table.Make(m_Gamma, m_Gamma, m_Gamma, 255, 255, 255, false);
    return QanBRawReadFixed::Open(storage, width, height, nullptr, left, top);
}

int16_t QanBRawReadRGB::SetGamma(double gamma)
{
    m_Gamma = gamma;
    return 0;
}

int16_t QanBRawReadRGB::SetSize(int32_t width, int32_t height)
{
    m_SizeWidth = width;
    m_SizeHeight = height;
    return 0;
}

void QanBRawReadRGB::Geometry(int32_t* width, int32_t* height)
{
    *width = m_SizeWidth;
    *height = m_SizeHeight;
}

void QanBRawReadRGB::Convert(const uint8_t* raw, uint16_t* line)
{
    for (int32_t x = 0; x < m_Width; ++x)
        line[x] = m_Table.m_Table[0][raw[3 * x]];
}
