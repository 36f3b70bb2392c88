// The partner calibration block: decoding from the tag's value.
#include "qanbasiclibs/qanz/makernote/QanZSamsungMakerNoteData.h"

#include <cstring>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

namespace {

int32_t BigInt(const uint8_t* p)
{
    return static_cast<int32_t>(QanZTiffExifBasicFunctions::GetINT32U(p, true));
}

// Sum or difference in 32-bit arithmetic, wrapping as the block's writer does.
int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

} // namespace

QanZSamsungMakerNoteData::QanZSamsungMakerNoteData()
{
    std::memset(m_ariNumInfo, 0, sizeof(m_ariNumInfo));
    m_iColSpace = 0;
    std::memset(m_ariKey, 0, sizeof(m_ariKey));
    for (_QANZVECTOR2& point : m_ariTone)
        point = {0.0, 0.0};
    std::memset(m_ariCapGain, 0, sizeof(m_ariCapGain));
    std::memset(m_ariCTtable, 0, sizeof(m_ariCTtable));
}

int16_t QanZTiffExifTag::DecodeSamsungCalibration(QanZSamsungMakerNoteData& out) const
{
    QanZBufferINT8U bytes;
    if (GetUNDEFINED(bytes) != 0 || !bytes.GetData() || bytes.GetValidCount() < QanZSamsungMakerNoteData::kMinimumSize)
        return -1;
    const uint8_t* v = bytes.GetData();
    if (std::memcmp(v + QanZSamsungMakerNoteData::kStart, "Samsung", 7) != 0)
        return -1;
    // Each version byte is a one-character text: a zero byte adds nothing.
    const char first[2] = {static_cast<char>(v[7432]), 0};
    out.m_strVersion = first;
    for (int32_t i = 7433; i <= 7436; ++i)
        if (v[i] != 0)
            out.m_strVersion += static_cast<char>(v[i]);
    for (int32_t i = 0; i < 4; ++i)
        out.m_ariNumInfo[i] = BigInt(v + 7440 + 4 * i);
    out.m_iColSpace = BigInt(v + 7488);
    for (int32_t k = 0; k < 11; ++k)
        out.m_ariKey[k] = BigInt(v + 7492 + 4 * k);
    for (int32_t k = 0; k < 11; ++k) {
        const int32_t a = BigInt(v + 7536 + 4 * k);
        const int32_t b = BigInt(v + 7616 + 4 * k);
        out.m_ariTone[k] = {Wrap(static_cast<int64_t>(a) + out.m_ariKey[k]) / 4095.0,
                            Wrap(static_cast<int64_t>(b) - out.m_ariKey[k]) / 255.0};
    }
    // File element k lands in row 2 - (k mod 3), column 2 - (k div 3).
    for (int32_t k = 0; k < 9; ++k) {
        const int32_t s = BigInt(v + 7580 + 4 * k);
        const int32_t t = BigInt(v + 7660 + 4 * k);
        out.m_CMsRGB.m[2 - k % 3][2 - k / 3] = Wrap(static_cast<int64_t>(s) + out.m_ariKey[k]) / 256.0;
        out.m_CMadobeRGB.m[2 - k % 3][2 - k / 3] = Wrap(static_cast<int64_t>(t) - out.m_ariKey[k]) / 256.0;
    }
    for (int32_t i = 0; i < 4; ++i)
        out.m_ariCapGain[i] = BigInt(v + 7696 + 4 * i);
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 4; ++c)
            out.m_ariCTtable[r][c] = BigInt(v + 7712 + 16 * r + 4 * c);
    return 0;
}
