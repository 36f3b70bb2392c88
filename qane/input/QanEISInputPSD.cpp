#include "qane/input/QanEISInputPSD.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

constexpr int32_t kModeRGB = 3;
constexpr int32_t kModeCMYK = 4;

} // namespace

QanEImageServerInputPSD::QanEImageServerInputPSD() : m_pPSFile(new (std::nothrow) QanZPSFile) {}

QanEImageServerInputPSD::~QanEImageServerInputPSD() = default;

int16_t QanEImageServerInputPSD::OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat,
                                              QanZRect* imageRect, uint16_t black[4], uint16_t white[4],
                                              QanEImageInfo* info)
{
    if (!m_pPSFile)
        m_pPSFile.reset(new (std::nothrow) QanZPSFile);
    if (!m_pPSFile)
        return -10003;
    QanZTiffExif* exif = GetAttachment();
    const int16_t r = m_pPSFile->Open(storage);
    if (r != 0)
        return r;
    const int32_t depth = m_pPSFile->GetDepth();
    const int32_t natural = depth == 8 ? PF_BGR32 : PF_BGR64;
    if (requestedFormat != PF_NODEFINE && requestedFormat != natural)
        return -1;
    const int32_t width = m_pPSFile->GetWidth();
    const int32_t height = m_pPSFile->GetHeight();
    if (width < 1 || height < 1)
        return -1;
    // A 16-bit document is served only as three RGB channels.
    if (depth == 16 && !(m_pPSFile->GetColorMode() == kModeRGB && m_pPSFile->GetChannelCount() == 3))
        return -1;
    *pixelFormat = natural;
    *imageRect = QanZRect(0, 0, width, height);
    for (int i = 0; i < 4; ++i) {
        black[i] = 0;
        white[i] = depth == 8 ? 255 : 65535;
    }
    const QanZPSImageResource* resources = m_pPSFile->GetImageResources();
    if (!resources)
        return -1;
    if (exif) {
        std::unique_ptr<QanZIptcRecord> iptc(resources->GetIptcRecord());
        if (iptc)
            exif->SetIptc(iptc.get());
    }
    if (info) {
        info->SetTiffExif(exif);
        info->SetSrcPixelFormat(25);
    }
    return 0;
}

int16_t QanEImageServerInputPSD::GetLineInternal(QanZStorage*, void* destination, int32_t pixelFormat,
                                                 const QanZRect*, const QanZRect* clip, const uint16_t*,
                                                 const uint16_t* white, int32_t row)
{
    if (!m_pPSFile)
        return -1;
    const int32_t n = m_pPSFile->GetChannelCount();
    if (n < 1)
        return -1;
    if (pixelFormat == PF_BGR32) {
        const int32_t used = std::min(n, 5);
        std::vector<uint8_t> rows[5];
        for (int32_t c = 0; c < used; ++c) {
            const int16_t e = m_pPSFile->ReadChannelRow(c, row, rows[c]);
            if (e != 0)
                return e;
        }
        const uint8_t fourth = static_cast<uint8_t>(std::min<uint16_t>(white[3], 255));
        const bool cmyk = m_pPSFile->GetColorMode() == kModeCMYK && n >= 4;
        uint8_t* out = static_cast<uint8_t*>(destination);
        for (int32_t x = clip->left; x < clip->right; ++x) {
            if (cmyk) {
                const int32_t k = rows[3][x];
                out[0] = static_cast<uint8_t>(std::clamp(rows[2][x] + k - 255, 0, 255));
                out[1] = static_cast<uint8_t>(std::clamp(rows[1][x] + k - 255, 0, 255));
                out[2] = static_cast<uint8_t>(std::clamp(rows[0][x] + k - 255, 0, 255));
            } else if (n == 1) {
                out[0] = out[1] = out[2] = rows[0][x];
            } else if (n >= 3) {
                out[0] = rows[2][x];
                out[1] = rows[1][x];
                out[2] = rows[0][x];
            } else {
                // Two channels: grey and its alpha.
                out[0] = out[1] = out[2] = rows[0][x];
            }
            out[3] = fourth;
            out += 4;
        }
        return 0;
    }
    if (pixelFormat == PF_BGR64) {
        if (m_pPSFile->GetColorMode() != kModeRGB || n != 3)
            return -2;
        std::vector<uint8_t> rows[3];
        for (int32_t c = 0; c < 3; ++c) {
            const int16_t e = m_pPSFile->ReadChannelRow(c, row, rows[c]);
            if (e != 0)
                return e;
        }
        uint16_t* out = static_cast<uint16_t*>(destination);
        for (int32_t x = clip->left; x < clip->right; ++x) {
            for (int c = 0; c < 3; ++c)
                out[2 - c] = static_cast<uint16_t>(rows[c][2 * x] << 8 | rows[c][2 * x + 1]);
            out[3] = white[3];
            out += 4;
        }
        return 0;
    }
    return -1;
}

int16_t QanEImageServerInputPSD::CloseInternal()
{
    m_pPSFile.reset();
    return 0;
}
