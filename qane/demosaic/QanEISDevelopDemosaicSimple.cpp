#include "qane/demosaic/QanEISDevelopDemosaicSimple.h"

#include <cmath>
#include <initializer_list>

namespace {

uint16_t Threshold(uint16_t max, double factor)
{
    const double t = std::floor(max * factor + 1e-10);
    if (!(t > 0.0))
        return 0;
    return t > 65535.0 ? 65535 : static_cast<uint16_t>(t);
}

} // namespace

// --- Bilinear ------------------------------------------------------------------------

int16_t QanEISDevelopDemosaicBL::SetSaturationClip(const _QANZPIXEL48* pixel, double factor)
{
    if (!pixel) {
        m_bSaturationClip = false;
        return 0;
    }
    m_bSaturationClip = true;
    m_ClipPixel = *pixel;
    m_Factor = factor;
    return 0;
}

int16_t QanEISDevelopDemosaicBL::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    const int32_t pattern = QanEImageServerFilter::GetBayerPattern();
    if (pattern < 0 || pattern > 3)
        return QANE_REPORT(-1, "QanEISDevelopDemosaicBL::StartDemosaic");
    *marginX = 1;
    *marginY = 1;
    if (m_bSaturationClip) {
        const _QANZPIXEL64 max = GetPixelMaxValue();
        m_Threshold = _QANZPIXEL48{Threshold(max.B, m_Factor), Threshold(max.G, m_Factor), Threshold(max.R, m_Factor)};
    }
    return 0;
}

int16_t QanEISDevelopDemosaicBL::DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t*,
                                              int32_t index, int32_t count)
{
    const uint16_t* u = rows[-1];
    const uint16_t* c = rows[0];
    const uint16_t* d = rows[1];
    const bool clip = m_bSaturationClip;
    const uint16_t tB = m_Threshold.B, tG = m_Threshold.G, tR = m_Threshold.R;
    ForEachJobItem(index, count, width, [&](int32_t x) {
        const uint32_t C = c[x], U = u[x], D = d[x], L = c[x - 1], R = c[x + 1];
        const uint32_t UL = u[x - 1], UR = u[x + 1], DL = d[x - 1], DR = d[x + 1];
        const uint32_t axial = (U + D + L + R) / 4, diagonal = (UL + UR + DL + DR) / 4;
        const auto below = [](uint32_t t, std::initializer_list<uint32_t> v) {
            for (uint32_t s : v)
                if (s >= t)
                    return false;
            return true;
        };
        switch (QanEBayerPhaseAt(x, 0, phase)) {
        case 0:
            if (clip && !(below(tG, {U, D, L, R}) && below(tR, {C}) && below(tB, {UL, UR, DL, DR})))
                dst[x] = m_ClipPixel;
            else
                dst[x] = _QANZPIXEL48{static_cast<uint16_t>(diagonal), static_cast<uint16_t>(axial),
                                      static_cast<uint16_t>(C)};
            break;
        case 1:
            if (clip && !(below(tG, {C}) && below(tR, {L, R}) && below(tB, {U, D})))
                dst[x] = m_ClipPixel;
            else
                dst[x] = _QANZPIXEL48{static_cast<uint16_t>((U + D) / 2), static_cast<uint16_t>(C),
                                      static_cast<uint16_t>((L + R) / 2)};
            break;
        case 2:
            if (clip && !(below(tG, {C}) && below(tR, {U, D}) && below(tB, {L, R})))
                dst[x] = m_ClipPixel;
            else
                dst[x] = _QANZPIXEL48{static_cast<uint16_t>((L + R) / 2), static_cast<uint16_t>(C),
                                      static_cast<uint16_t>((U + D) / 2)};
            break;
        case 3:
            if (clip && !(below(tG, {U, D, L, R}) && below(tR, {UL, UR, DL, DR}) && below(tB, {C})))
                dst[x] = m_ClipPixel;
            else
                dst[x] = _QANZPIXEL48{static_cast<uint16_t>(C), static_cast<uint16_t>(axial),
                                      static_cast<uint16_t>(diagonal)};
            break;
        default:
            break;
        }
    });
    return 0;
}

// --- Nearest neighbour ---------------------------------------------------------------

int16_t QanEISDevelopDemosaicNN::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    *marginX = 1;
    *marginY = 1;
    return 0;
}

int16_t QanEISDevelopDemosaicNN::DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t*,
                                              int32_t index, int32_t count)
{
    const uint16_t* c = rows[0];
    const uint16_t* d = rows[1];
    ForEachJobItem(index, count, width, [&](int32_t x) {
        const uint16_t C = c[x], R = c[x + 1], D = d[x], DR = d[x + 1];
        switch (QanEBayerPhaseAt(x, 0, phase)) {
        case 0: dst[x] = _QANZPIXEL48{DR, R, C}; break;
        case 1: dst[x] = _QANZPIXEL48{D, C, R}; break;
        case 2: dst[x] = _QANZPIXEL48{R, C, D}; break;
        case 3: dst[x] = _QANZPIXEL48{C, R, DR}; break;
        default: dst[x] = _QANZPIXEL48{0, 0, 0}; break;
        }
    });
    return 0;
}

// --- None ----------------------------------------------------------------------------

int16_t QanEISDevelopDemosaic0::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    *marginX = 0;
    *marginY = 0;
    return 0;
}

int16_t QanEISDevelopDemosaic0::DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t*,
                                             int32_t index, int32_t count)
{
    const uint16_t* c = rows[0];
    ForEachJobItem(index, count, width, [&](int32_t x) {
        const uint16_t C = c[x];
        switch (QanEBayerPhaseAt(x, 0, phase)) {
        case 0: dst[x] = _QANZPIXEL48{0, 0, C}; break;
        case 1:
        case 2: dst[x] = _QANZPIXEL48{0, C, 0}; break;
        case 3: dst[x] = _QANZPIXEL48{C, 0, 0}; break;
        default: dst[x] = _QANZPIXEL48{0, 0, 0}; break;
        }
    });
    return 0;
}
