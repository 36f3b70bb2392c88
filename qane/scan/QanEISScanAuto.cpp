// Automatic scan: cells are found through precomputed column and row maps; the
// luminance weights are integers in 1/4096 so that the per-pixel work stays in
// integers.
#include "qane/scan/QanEISScanAuto.h"

#include <cmath>
#include <cstring>
#include <new>

#include "qane/input/QanERawInfo.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/math/QanZZoomParam.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

QanEISScanAutoResult::QanEISScanAutoResult()
{
    std::memset(static_cast<void*>(m_Cells), 0, sizeof m_Cells);
}

int16_t QanEISScanAuto::SetWeights(double blue, double green, double red)
{
    const double total = blue + green + red;
    if (!(total > 0.0))
        return -1;
    m_WeightB = static_cast<int32_t>(std::floor(4096.0 * blue / total + 0.5));
    m_WeightR = static_cast<int32_t>(std::floor(4096.0 * red / total + 0.5));
    m_WeightG = 4096 - m_WeightB - m_WeightR;
    return 0;
}

int16_t QanEISScanAuto::StartScanning(const QanZRect& area, int32_t pixelFormat)
{
    if (pixelFormat != PF_BAYER && pixelFormat != PF_BGR48)
        return -1;
    if (area.IsEmpty())
        return -1;
    QanEISScanAutoTmp* tmp = new (std::nothrow) QanEISScanAutoTmp;
    if (!tmp)
        return -1;
    m_spTmp.Set(tmp, sizeof(QanEISScanAutoTmp));
    const _QANZPIXEL64 maxValue = GetPixelMaxValue();
    tmp->m_MaxValue[0] = maxValue.B;
    tmp->m_MaxValue[1] = maxValue.G;
    tmp->m_MaxValue[2] = maxValue.R;
    tmp->m_MaxValue[3] = maxValue.A;
    if (m_ClipLevel[0] > 0) {
        for (int i = 0; i < 3; ++i)
            tmp->m_ClipLevel[i] = m_ClipLevel[i];
    } else {
        for (int i = 0; i < 3; ++i)
            tmp->m_ClipLevel[i] = tmp->m_MaxValue[i];
    }
    // The RAW digest on this branch carries no black levels, gain or flag yet: the
    // scan keeps black 0, gain 1.0 and flag 0 for every source.
    if (QanEImageInfo* info = GetImageInfo()) {
        if (QanZTiffExif* exif = info->GetTiffExif()) {
            exif->CalcExposureApex(&tmp->m_Av, &tmp->m_Tv, &tmp->m_Sv, &tmp->m_Bv, nullptr);
            tmp->m_SubjectDistance = exif->GetSubjectDistance();
            tmp->m_Flash = exif->GetFlash();
        }
    }
    QanZZoomParam fit;
    const QanZRect cells(1, 1, QanEISScanAutoTmp::kGrid - 1, QanEISScanAutoTmp::kGrid - 1);
    if (fit.FitRect(area, cells, 0.0, 30000.0) != 0)
        return -1;
    if (fit.MakeTableX(m_ColumnMap, area.left, area.right - 1) != 0 ||
        fit.MakeTableY(m_RowMap, area.top, area.bottom - 1) != 0)
        return -1;
    m_nLower = Luminance(tmp->m_BlackLevel[0], tmp->m_BlackLevel[1], tmp->m_BlackLevel[2]) + 10;
    m_nUpper = Luminance(tmp->m_ClipLevel[0], tmp->m_ClipLevel[1], tmp->m_ClipLevel[2]) - 10;
    const int32_t* cols = m_ColumnMap.GetData();
    const int32_t* rows = m_RowMap.GetData();
    const int32_t x0 = cols[0], x1 = cols[m_ColumnMap.GetCount() - 1];
    const int32_t y0 = rows[0], y1 = rows[m_RowMap.GetCount() - 1];
    bool any = false;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            if (x < 0 || y < 0 || x >= QanEISScanAutoTmp::kGrid || y >= QanEISScanAutoTmp::kGrid)
                return -1;
            if (tmp->Cell(x, y).SetRange(m_nLower, m_nUpper, kBins) != 0)
                return -1;
            any = true;
        }
    return any ? 0 : -1;
}

int16_t QanEISScanAuto::ScanningLine(const void* line, const QanZRect& area, int32_t y, int32_t pixelFormat)
{
    QanEISScanAutoTmp* tmp = m_spTmp.Get();
    if (!tmp || !line || !m_ColumnMap.GetData() || !m_RowMap.GetData())
        return -1;
    const int32_t row = y - area.top;
    if (row < 0 || row >= m_RowMap.GetCount())
        return -1;
    const int32_t cellY = m_RowMap.GetData()[row];
    const int32_t* cols = m_ColumnMap.GetData();
    const int32_t width = area.right - area.left;
    if (pixelFormat == PF_BGR48) {
        const uint16_t* p = static_cast<const uint16_t*>(line);
        const int32_t clipB = tmp->m_ClipLevel[0], clipG = tmp->m_ClipLevel[1], clipR = tmp->m_ClipLevel[2];
        for (int32_t i = 0; i < width; ++i, p += 3) {
            const int32_t b = p[0], g = p[1], r = p[2];
            if (b >= clipB || g >= clipG || r >= clipR)
                continue;
            QanZHistScan& cell = tmp->Cell(cols[i], cellY);
            QanZHistScanBin& bin = cell.m_pBins[cell.BinOf(Luminance(b, g, r))];
            bin.sumB += b;
            bin.sumG += g;
            bin.sumR += r;
            ++bin.count;
            cell.AddValue(0, b);
            cell.AddValue(1, g);
            cell.AddValue(2, r);
        }
        return 0;
    }
    if (pixelFormat != PF_BAYER)
        return -1;
    const int32_t pattern = GetBayerPattern();
    if (pattern == -1)
        return -1;
    const int32_t phase = QanEBayerPhaseAt(area.left, y, pattern);
    if (phase < 0 || phase > 3)
        return -1;
    static constexpr int kEvenSlot[4] = {2, 3, 1, 0};
    static constexpr int kOddSlot[4] = {3, 2, 0, 1};
    const uint16_t* p = static_cast<const uint16_t*>(line);
    int32_t i = 0;
    for (; i + 1 < width; i += 2) {
        QanZHistScan& cell = tmp->Cell(cols[i], cellY);
        cell.AddValue(kEvenSlot[phase], p[i]);
        cell.AddValue(kOddSlot[phase], p[i + 1]);
    }
    if (i < width)
        tmp->Cell(cols[i], cellY).AddValue(kEvenSlot[phase], p[i]);
    return 0;
}

int16_t QanEISScanAuto::EndScanning(const QanZRect&, int32_t pixelFormat)
{
    if (!m_spTmp.Get() || m_ColumnMap.GetCount() <= 0 || m_RowMap.GetCount() <= 0)
        return -1;
    m_rcCells = QanZRect(m_ColumnMap.GetData()[0], m_RowMap.GetData()[0],
                         m_ColumnMap.GetData()[m_ColumnMap.GetCount() - 1] + 1,
                         m_RowMap.GetData()[m_RowMap.GetCount() - 1] + 1);
    m_nLastPixelFormat = pixelFormat;
    return m_rcCells.IsEmpty() ? -1 : 0;
}

void QanEISScanAuto::FillCell(QanEISScanAutoCell& out, const QanZHistScan& cell, double percent) const
{
    for (int i = 0; i < 4; ++i) {
        out.m_Sum[i] = cell.m_Sum[i];
        out.m_Count[i] = cell.m_Count[i];
    }
    cell.GetStdDev(out.m_StdDev);
    int32_t mid[3];
    if (cell.GetBandMean(mid, 0.0, 100.0) == 0) {
        for (int i = 0; i < 3; ++i)
            out.m_MidMean[i] = mid[i];
        out.m_MidMean[3] = Luminance(mid[0], mid[1], mid[2]);
        out.m_bMidValid = 1;
    } else {
        out.m_bMidValid = 0;
    }
    bool third = false;
    auto withLuminance = [this](double m[4]) {
        m[3] = (m_WeightB * m[0] + m_WeightG * m[1] + m_WeightR * m[2]) / 4096.0;
    };
    if (cell.GetBrightMeans(percent, out.m_Bright1, out.m_Bright2, out.m_Bright3, &third) == 0) {
        withLuminance(out.m_Bright1);
        withLuminance(out.m_Bright2);
        out.m_bBrightValid = 1;
        out.m_bBright3Valid = third ? 1 : 0;
        if (third)
            withLuminance(out.m_Bright3);
    } else {
        out.m_bBrightValid = 0;
        out.m_bBright3Valid = 0;
    }
}

int16_t QanEISScanAuto::GetResult(QanZObjContainer<QanEISScanAutoResult>& holder, double percent, int32_t gridSize)
{
    static QanYPerformanceProfiler s_Profiler("QanEISScanAuto::GetResult() : かかる時間");
    QanYPerformanceProfilerScope timing(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    QanEISScanAutoTmp* tmp = m_spTmp.Get();
    if (!tmp || gridSize < 4 || gridSize > QanEISScanAutoResult::kGrid || m_rcCells.IsEmpty())
        return -1;
    QanEISScanAutoResult* result = new (std::nothrow) QanEISScanAutoResult;
    if (!result)
        return -1;
    result->m_PixelFormat = m_nLastPixelFormat;
    std::memcpy(result->m_MaxValue, tmp->m_MaxValue, sizeof result->m_MaxValue);
    result->m_RawGain = tmp->m_RawGain;
    for (int i = 0; i < 3; ++i) {
        result->m_ClipLevel[i] = tmp->m_ClipLevel[i];
        result->m_BlackLevel[i] = tmp->m_BlackLevel[i];
    }
    result->m_ClipLevel[3] = Luminance(tmp->m_ClipLevel[0], tmp->m_ClipLevel[1], tmp->m_ClipLevel[2]);
    result->m_BlackLevel[3] = Luminance(tmp->m_BlackLevel[0], tmp->m_BlackLevel[1], tmp->m_BlackLevel[2]);
    for (int i = 0; i < 4; ++i)
        result->m_RawBlackLevel[i] = tmp->m_RawBlackLevel[i];
    result->m_RawFlag = tmp->m_RawFlag;
    result->m_Av = tmp->m_Av;
    result->m_Tv = tmp->m_Tv;
    result->m_Sv = tmp->m_Sv;
    result->m_Bv = tmp->m_Bv;
    result->m_SubjectDistance = tmp->m_SubjectDistance;
    result->m_Flash = tmp->m_Flash;
    if (gridSize == QanEISScanAutoResult::kGrid) {
        result->m_CellRect = m_rcCells;
        for (int32_t y = m_rcCells.top; y < m_rcCells.bottom; ++y)
            for (int32_t x = m_rcCells.left; x < m_rcCells.right; ++x)
                FillCell(result->Cell(x, y), tmp->Cell(x, y), percent);
    } else {
        const int32_t cells = gridSize * gridSize;
        QanZHistScan* grid = new (std::nothrow) QanZHistScan[static_cast<size_t>(cells)];
        QanZZoomParam fit;
        if (!grid || fit.FitRect(m_rcCells, QanZRect(0, 0, gridSize, gridSize), 0.0, 30000.0) != 0) {
            delete[] grid;
            delete result;
            return -1;
        }
        // The last cell row and column map onto the grid's far edge (scale × count
        // plus the bias of the mapping); they belong to the last grid cell, not
        // outside the grid.
        auto clampToGrid = [gridSize](int32_t v) { return v < 0 ? 0 : v >= gridSize ? gridSize - 1 : v; };
        for (int32_t y = m_rcCells.top; y < m_rcCells.bottom; ++y) {
            const int32_t gy = clampToGrid(fit.MapY(y));
            for (int32_t x = m_rcCells.left; x < m_rcCells.right; ++x) {
                const int32_t gx = clampToGrid(fit.MapX(x));
                if (grid[gy * gridSize + gx].Add(tmp->Cell(x, y)) != 0) {
                    delete[] grid;
                    delete result;
                    return -1;
                }
            }
        }
        fit.MapRect(&result->m_CellRect, m_rcCells);
        QanZRect::Intersect(&result->m_CellRect, result->m_CellRect, QanZRect(0, 0, gridSize, gridSize));
        for (int32_t y = result->m_CellRect.top; y < result->m_CellRect.bottom; ++y)
            for (int32_t x = result->m_CellRect.left; x < result->m_CellRect.right; ++x)
                FillCell(result->Cell(x, y), grid[y * gridSize + x], percent);
        delete[] grid;
    }
    holder.Set(result, sizeof(QanEISScanAutoResult));
    return 0;
}
