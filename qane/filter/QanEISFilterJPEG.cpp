#include "qane/filter/QanEISFilterJPEG.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJCoefReader.h"
#include "cam3/qanbh/jpeg/QanBHJCoefWriter.h"
#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"
#include "cam3/qanbh/jpeg/QanBHJTccbReader.h"
#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

namespace {

constexpr int32_t kMcuAlign = 16;

int32_t Floor16(int32_t v)
{
    return v >= 0 ? v / kMcuAlign * kMcuAlign : -((-v + kMcuAlign - 1) / kMcuAlign) * kMcuAlign;
}

int32_t Ceil16(int32_t v)
{
    const int32_t f = Floor16(v);
    return f == v ? v : f + kMcuAlign;
}

// The frame of a tile: three components, tables 0 (luminance) and 1
// (chrominance) scaled by the quality, the sub-sampling's layout; false for an
// unknown code.
bool MakeFrame(QanBHJTccbReader& reader, int32_t code, int32_t quality, QanBHJFrameInfo* frame)
{
    std::memset(static_cast<void*>(frame), 0, sizeof *frame);
    if (!reader.GetImageInfo(frame) || frame->m_ComponentCount != 3 || frame->m_Precision != 8)
        return false;
    int32_t hr = 1, vr = 1;  // chroma ratios
    switch (code) {
    case QanEISFilterJPEG::kSub420:
        hr = vr = 2;
        break;
    case QanEISFilterJPEG::kSub422:
        hr = 2;
        break;
    case QanEISFilterJPEG::kSub444:
        break;
    default:
        return false;
    }
    for (int32_t c = 0; c < 3; ++c) {
        frame->m_Components[c].m_QuantTable = c == 0 ? 0 : 1;
        frame->m_Components[c].m_HRatio = c == 0 ? 1 : hr;
        frame->m_Components[c].m_VRatio = c == 0 ? 1 : vr;
    }
    frame->m_QuantTableCount = 2;
    QanBHJQuantParam quant;
    quant.m_Mode = QanBHJQuantParam::kModeQuality;
    quant.m_Quality = quality;
    if (!quant.Apply(frame))
        return false;
    QanBHJMCUGeometry& g = frame->m_Geometry;
    g = QanBHJMCUGeometry{};
    g.m_HMax = hr;
    g.m_VMax = vr;
    for (int32_t c = 0; c < 3; ++c) {
        g.m_H[c] = hr / frame->m_Components[c].m_HRatio;
        g.m_V[c] = vr / frame->m_Components[c].m_VRatio;
        g.m_Blocks[c] = g.m_H[c] * g.m_V[c];
        g.m_BlocksPerMCU += g.m_Blocks[c];
    }
    g.m_MCUsAcross = (frame->m_Width + 8 * hr - 1) / (8 * hr);
    g.m_MCURows = (frame->m_Height + 8 * vr - 1) / (8 * vr);
    return true;
}

} // namespace

int16_t QanEISFilterJPEG::SetJpegParam(int32_t subSampling, int32_t quality, int32_t chromaMethod)
{
    // Any other code or quality would make every tile of every read fail.
    if ((subSampling != kSub420 && subSampling != kSub422 && subSampling != kSub444) || quality < 1 || quality > 100)
        return -1;
    m_nSubSampling = subSampling;
    m_nQuality = quality;
    m_nChromaMethod = chromaMethod;
    return 0;
}

int16_t QanEISFilterJPEG::SetGridOrigin(const _QANZPOINT& origin)
{
    m_nGridOriginX = origin.x;
    m_nGridOriginY = origin.y;
    return 0;
}

int16_t QanEISFilterJPEG::AdjustCacheArea(QanZRect* area)
{
    if (!area)
        return -1;
    const int32_t ox = m_nGridOriginX, oy = m_nGridOriginY;
    const QanZRect asked = *area;
    area->left = ox + Floor16(area->left - ox);
    area->top = oy + Floor16(area->top - oy);
    area->right = ox + Ceil16(area->right - ox);
    area->bottom = oy + Ceil16(area->bottom - oy);
    // MCUs cut by the image's edge are encoded as a saved file pads them: the
    // widening stops at the image, never inside what was asked for.
    const QanZRect image = GetImageRect();
    if (image.right > image.left && image.bottom > image.top) {
        area->left = std::min(asked.left, std::max(area->left, image.left));
        area->top = std::min(asked.top, std::max(area->top, image.top));
        area->right = std::max(asked.right, std::min(area->right, image.right));
        area->bottom = std::max(asked.bottom, std::min(area->bottom, image.bottom));
    }
    return 0;
}

int16_t QanEISFilterJPEG::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_nSubSampling);
    own.AddInt(m_nQuality);
    own.AddInt(m_nChromaMethod);
    own.AddInt(m_nGridOriginX);
    own.AddInt(m_nGridOriginY);
    // A pixel depends on its whole MCU, up to 15 pixels away.
    if (MixOwnKey(own, key, secondKey, rect))
        AdjustCacheArea(rect);
    return 0;
}

int16_t QanEISFilterJPEG::ProcessCache(QanZTccb* bitmap, const QanZRect& area, QanZProgress* progress)
{
    if (GetPixelFormat() != QanEImageTypeDefine::PF_BGR32 || !bitmap ||
        bitmap->GetPixelSize() != QanZTccb::kPixelBytesBGRA32 || area.right <= area.left || area.bottom <= area.top)
        return -1;
    try {
        // The reader encodes from its own copy of the tile while the writer
        // decodes into the tile itself.
        QanBHJTccbReader reader(bitmap, &area, false);
        QanBHJFrameInfo frame;
        if (!MakeFrame(reader, m_nSubSampling, m_nQuality, &frame))
            return -1;
        QanBHJCoefReader coefReader(&frame, &reader,
                                    m_nChromaMethod == kChromaPick ? QanBHJCoefReader::kDownsamplePick
                                                                   : QanBHJCoefReader::kDownsampleAverage);
        if (!coefReader.m_bTablesReady)
            return -1;
        const int32_t origin[2] = {area.left, area.top};
        QanBHJTccbWriter imageWriter(&frame, bitmap, nullptr, origin);
        QanBHJCoefWriter coefWriter(&frame, &imageWriter);
        for (int32_t c = 0; c < 3; ++c)
            coefWriter.SetQuant(c, frame.m_QuantTables[frame.m_Components[c].m_QuantTable]);
        const QanBHJMCUGeometry& g = frame.m_Geometry;
        QANBHJCOEFBLOCK blocks[6];
        int16_t* pointers[6];
        for (int32_t i = 0; i < 6; ++i)
            pointers[i] = blocks[i].m_Coef;
        const int64_t mcus = static_cast<int64_t>(g.m_MCUsAcross) * g.m_MCURows;
        for (int64_t m = 0; m < mcus; ++m) {
            if (progress && progress->IsCancelled()) {
                imageWriter.Finish();
                return 1;
            }
            const int32_t mcu = static_cast<int32_t>(m);
            int32_t n = 0;
            for (int32_t c = 0; c < 3; ++c)
                for (int32_t k = 0; k < g.m_Blocks[c]; ++k)
                    if (!coefReader.GetMCUBlock(&blocks[n++], c, mcu, k))
                        return -1;
            coefWriter.FinishMCU(g, mcu, pointers);
        }
        coefWriter.Flush();
        imageWriter.Finish();
        return 0;
    } catch (const QanBHError&) {
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
