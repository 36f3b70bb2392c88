// Chart scanning: each patch's area is carried from chart coordinates into the
// image by the projective mapping of the chart's four corners; image lines are
// then fed in, every pixel of a patch area passes the profile's front stage and
// is counted as clipped or added to the patch's sums and brightness clusters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "qanbasiclibs/qanz/colour/QanZColorChart.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZAffinCnv.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

// floor(x + 0.5), saturated to the 32-bit range.
int32_t RoundSaturated(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

int32_t Saturate(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// A rectangle of w x h pixels around the mapped centre of a chart rectangle,
// w and h following the local scale along its diagonal (at least 3).
QanZColorRect ImageArea(const QanZAffinCnv& map, const QanZColorRect& r)
{
    const int64_t width = static_cast<int64_t>(r.right) - r.left;
    const int64_t height = static_cast<int64_t>(r.bottom) - r.top;
    const _QANZVECTOR2 p1 = map.Map(_QANZVECTOR2{static_cast<double>(r.left), static_cast<double>(r.top)});
    const _QANZVECTOR2 p2 = map.Map(_QANZVECTOR2{static_cast<double>(r.right), static_cast<double>(r.bottom)});
    const double diagonal = std::hypot(static_cast<double>(width), static_cast<double>(height));
    const double k = diagonal > 0.0 ? std::hypot(p1.x - p2.x, p1.y - p2.y) / diagonal : 0.0;
    const int64_t w = std::max<int64_t>(3, RoundSaturated(k * static_cast<double>(width)));
    const int64_t h = std::max<int64_t>(3, RoundSaturated(k * static_cast<double>(height)));
    const _QANZVECTOR2 c = map.Map(_QANZVECTOR2{static_cast<double>(r.left + width / 2),
                                                static_cast<double>(r.top + height / 2)});
    const int64_t cx = RoundSaturated(c.x);
    const int64_t cy = RoundSaturated(c.y);
    return QanZColorRect{Saturate(cx - w / 2), Saturate(cy - h / 2), Saturate(cx + w - w / 2),
                         Saturate(cy + h - h / 2)};
}

} // namespace

int16_t QanZColorChart::MapAreas(bool fromPatches)
{
    const _QANZVECTOR2 chart[4] = {
        {static_cast<double>(ChartRect.left), static_cast<double>(ChartRect.top)},
        {static_cast<double>(ChartRect.right), static_cast<double>(ChartRect.top)},
        {static_cast<double>(ChartRect.right), static_cast<double>(ChartRect.bottom)},
        {static_cast<double>(ChartRect.left), static_cast<double>(ChartRect.bottom)},
    };
    QanZAffinCnv map;
    const int16_t ret = map.SetQuads(chart, ScanArea);
    if (ret != 0)
        return ret;
    const int32_t n = GetScanCount();
    QanZColorPatchScan* scans = m_Scans.GetData();
    for (int32_t i = 0; i < n; ++i) {
        if (fromPatches) {
            scans[i].Patch = m_Patches.GetData()[i];
            scans[i].ClearResults();
        }
        scans[i].Patch.Rect = ImageArea(map, scans[i].Patch.Rect);
    }
    return 0;
}

int16_t QanZColorChart::PrepareScan(const QanZColorRect& imageRect, const _QANZVECTOR2 corners[4],
                                    int32_t pixelFormat, const QanZColorProfile* profile)
{
    if (pixelFormat != kPixelFormat32 && pixelFormat != kPixelFormat64)
        return -1;
    const int32_t n = GetPatchCount();
    if (n < 1 || !corners)
        return -1;
    PixelFormat = pixelFormat;
    if (profile) {
        Profile = *profile;
        Profile.ResetMatrixAndBalance();
        Profile.ResetNonlinearPre();
    } else {
        Profile.Reset();
    }
    ImageRect = imageRect;
    CurrentLine = imageRect.top;
    m_Scans.DeleteFunc();
    QanZColorPatchScan* scans = m_Scans.Alloc(n, true);
    if (!scans)
        return -1;
    for (int32_t i = 0; i < n; ++i)
        scans[i] = QanZColorPatchScan();
    for (int32_t k = 0; k < 4; ++k)
        ScanArea[k] = corners[k];
    return MapAreas(true);
}

int16_t QanZColorChart::ScanLine(const void* line)
{
    const int32_t n = GetScanCount();
    if (n < 1 || !line)
        return -1;
    const auto clip = static_cast<int32_t>(std::floor(Profile.m_MaxValue + 1e-10));
    const int64_t width = static_cast<int64_t>(ImageRect.right) - ImageRect.left;
    QanZColorPatchScan* scans = m_Scans.GetData();
    for (int32_t i = 0; i < n; ++i) {
        QanZColorPatchScan& scan = scans[i];
        const QanZColorRect& area = scan.Patch.Rect;
        if (CurrentLine < area.top || CurrentLine >= area.bottom)
            continue;
        const int64_t from = std::max<int64_t>(0, static_cast<int64_t>(area.left) - ImageRect.left);
        const int64_t to = std::min<int64_t>(width, static_cast<int64_t>(area.right) - ImageRect.left);
        for (int64_t x = from; x < to; ++x) {
            // A copy of the pixel is converted: patch areas may overlap, and
            // the caller's line stays as it was.
            int32_t c[3];
            if (PixelFormat == kPixelFormat32) {
                uint8_t px[4];
                std::memcpy(px, static_cast<const uint8_t*>(line) + 4 * x, 4);
                const int16_t ret = Profile.ConvertBefore32(px, 1);
                if (ret != 0)
                    return ret;
                c[0] = px[0], c[1] = px[1], c[2] = px[2];
            } else {
                uint16_t px[4];
                std::memcpy(px, static_cast<const uint8_t*>(line) + 8 * x, 8);
                const int16_t ret = Profile.ConvertBefore64(px, 1);
                if (ret != 0)
                    return ret;
                c[0] = px[0], c[1] = px[1], c[2] = px[2];
            }
            if (c[0] < clip && c[1] < clip && c[2] < clip) {
                scan.AddToBins(c[0], c[1], c[2]);
                ++scan.Count;
                scan.Sum[0] += c[0];
                scan.Sum[1] += c[1];
                scan.Sum[2] += c[2];
            } else {
                ++scan.OverCount;
            }
        }
    }
    ++CurrentLine;
    return 0;
}

int16_t QanZColorChart::FinishScan()
{
    const int32_t n = GetScanCount();
    QanZColorPatchScan* scans = m_Scans.GetData();
    for (int32_t i = 0; i < n; ++i) {
        const QanZColorRect& r = scans[i].Patch.Rect;
        const int64_t area = (static_cast<int64_t>(r.bottom) - r.top) * (static_cast<int64_t>(r.right) - r.left);
        if (scans[i].Count < area * 9 / 10)
            scans[i].Count = 0;
    }
    return 0;
}

int16_t QanZColorChart::ScanBitmap(QanZTccb* bitmap, const _QANZVECTOR2 corners[4], const QanZColorProfile* profile)
{
    if (!bitmap)
        return -1;
    QanZRect rect;
    bitmap->GetImageRect(&rect);
    if (rect.right < rect.left || rect.bottom < rect.top)
        rect = QanZRect(0, 0, 0, 0);
    QanZTccbSequential* reader = bitmap->OpenSequential(rect, false, 0, false, 0, nullptr, nullptr);
    if (!reader)
        return -1;
    int16_t ret =
        PrepareScan(QanZColorRect{rect.left, rect.top, rect.right, rect.bottom}, corners, bitmap->GetPixelSize() * 8,
                    profile);
    for (int32_t y = rect.top; ret == 0 && y < rect.bottom; ++y) {
        const uint8_t* line = reader->ReadLine();
        ret = line ? ScanLine(line) : -1;
    }
    FinishScan();
    bitmap->CloseSequential(reader);
    return ret;
}

int16_t QanZColorChart::RecalcScanAreas()
{
    if (GetScanCount() < 1)
        return -1;
    return MapAreas(false);
}
