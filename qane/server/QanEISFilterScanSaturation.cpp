#include "qane/server/QanEISFilterScanSaturation.h"

#include <cmath>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/system/QanYCancelPoll.h"

namespace {

enum Colour { kRed, kGreen, kBlue };

// Colours of the sites (row 2k, 4j), (2k, 4j+1), (2k+1, 4j), (2k+1, 4j+1) per
// arrangement code 0 to 3.
constexpr Colour kCells[4][4] = {
    {kRed, kGreen, kGreen, kBlue},
    {kGreen, kRed, kBlue, kGreen},
    {kGreen, kBlue, kRed, kGreen},
    {kBlue, kGreen, kGreen, kRed},
};

} // namespace

QanEISFilterScanSaturation::QanEISFilterScanSaturation()
{
    QanZSemaphoreX::DisConnectList(&m_ReadLock);
    QanZSemaphoreX::ConnectList(&m_ReadLock, 2, nullptr);
}

int16_t QanEISFilterScanSaturation::SetSrc(QanEImageServer* source)
{
    if (!source)
        return -1;
    m_nSrcPixelFormat = source->GetPixelFormat();
    if (m_nSrcPixelFormat != PF_BAYER && m_nSrcPixelFormat != PF_BGR48)
        return -1;
    return QanEImageServerFilterCache::SetSrc(source);
}

bool QanEISFilterScanSaturation::IsSequentialOnly()
{
    return m_bDone ? false : QanEImageServerFilterCache::IsSequentialOnly();
}

int16_t QanEISFilterScanSaturation::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_ReadLock.ExLock(QANZ_HERE);
    if (!m_bDone)
        m_bWholeImage = true;
    int16_t result = QanEImageServerFilterCache::OpenSequentialRead(area, progress);
    if (result != 0 || m_bDone) {
        if (result != 0)
            m_ReadLock.ExUnlock();
        return result;
    }
    QanZRectList rects;
    QanZObjContainer<QanZTccb> image;
    result = GetSnapshot(rects, image, nullptr);
    if (result == 0 && !QanZRectList::Covers(rects, GetImageRect()))
        result = -1;
    if (result == 0)
        result = Scan(image.Get(), progress);
    if (result != 0) {
        QanEImageServerFilterCache::CloseSequentialRead();
        m_ReadLock.ExUnlock();
        return QANE_REPORT(result, "QanEISFilterScanSaturation::OpenSequentialRead");
    }
    m_bDone = true;
    return 0;
}

int16_t QanEISFilterScanSaturation::CloseSequentialRead()
{
    const int16_t result = QanEImageServerFilterCache::CloseSequentialRead();
    m_ReadLock.ExUnlock();
    return result;
}

int16_t QanEISFilterScanSaturation::Scan(QanZTccb* image, QanZProgress* progress)
{
    const QanZRect imageRect = GetImageRect();
    const QanZRect area(0, 0, (imageRect.right + 3) / 4 * 4, (imageRect.bottom + 1) / 2 * 2);
    auto* map = new (std::nothrow) QanEBlendMapTccb;
    if (!map)
        return -1;
    m_spSaturationMap.Set(map, sizeof *map);
    if (map->Create(area, kBlockWidth, kBlockHeight) != 0)
        return -1;

    QanEImageServer* input = FindSrcInput(this);
    if (!input)
        return -1;
    // Gains that were never set would flag nothing at all.
    if (!(m_GainR > 0.0) || !(m_GainB > 0.0))
        return kErrOutOfRange;
    const _QANZPIXEL64 max = input->GetPixelMaxValue();
    auto threshold = [](double maximum, double gain, int32_t black) {
        return QanZMath::SaturateToInt32(std::floor(maximum / gain + black + 0.5));
    };
    m_nThresholdR = threshold(max.R, m_GainR, m_nBlackR);
    m_nThresholdG = static_cast<int32_t>(max.G) + m_nBlackG;
    m_nThresholdB = threshold(max.B, m_GainB, m_nBlackB);

    QanZTccbPixelsIO reader;
    int16_t result = reader.Open(image, 1, false, &area, false);
    if (result != 0)
        return result;
    const int32_t width = area.right;
    const int32_t bpp = GetBytesPerPixel();
    std::vector<uint8_t> rows[2];
    std::vector<uint8_t> flags;
    try {
        rows[0].resize(static_cast<size_t>(width) * bpp);
        rows[1].resize(static_cast<size_t>(width) * bpp);
    } catch (const std::bad_alloc&) {
        reader.Close();
        return -2;
    }
    try {
        flags.resize(static_cast<size_t>(width / 4));
    } catch (const std::bad_alloc&) {
        reader.Close();
        return -1;
    }
    const int32_t pattern = GetBayerPattern();
    if (m_nSrcPixelFormat == PF_BAYER && (pattern < 0 || pattern > 3)) {
        reader.Close();
        return -2;
    }
    const int32_t thresholds[3] = {m_nThresholdR, m_nThresholdG, m_nThresholdB};
    QanYCancelPoll poll;
    poll.Reset(progress);
    for (int32_t k = 0; k < area.bottom / 2 && result == 0; ++k) {
        if (poll.Poll()) {
            result = 1;
            break;
        }
        result = reader.ReadRun(rows[0].data());
        if (result == 0)
            result = reader.ReadRun(rows[1].data());
        if (result != 0)
            break;
        for (int32_t j = 0; j < width / 4; ++j) {
            const int32_t x = 4 * j;
            // Sites outside the image are never saturated.
            bool saturated = x + 1 < imageRect.right && 2 * k + 1 < imageRect.bottom && x >= imageRect.left &&
                             2 * k >= imageRect.top;
            if (saturated && m_nSrcPixelFormat == PF_BAYER) {
                for (int32_t s = 0; s < 4 && saturated; ++s) {
                    const uint16_t* row = reinterpret_cast<const uint16_t*>(rows[s / 2].data());
                    saturated = row[x + (s & 1)] >= thresholds[kCells[pattern][s]];
                }
            } else if (saturated) {
                const uint16_t* p = reinterpret_cast<const uint16_t*>(rows[0].data()) + 3 * x;
                saturated = p[2] >= m_nThresholdR && p[1] >= m_nThresholdG && p[0] >= m_nThresholdB;
            }
            flags[static_cast<size_t>(j)] = saturated ? 255 : 0;
        }
        if (m_spSaturationMap->SetLine(flags.data(), 0, k, width / 4) != 0)
            result = -3;
    }
    const int16_t closed = reader.Close();
    return result != 0 ? result : closed;
}
