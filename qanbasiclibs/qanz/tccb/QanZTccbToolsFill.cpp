// Rectangle fills, lines, frames and rectangle copies. Pixels are opaque groups
// of the TCCB's pixel size; the caller passes the value as that many bytes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"
#include "qanbasiclibs/qanz/drawing/QanZDrawPixels.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

namespace {

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void Fill(QanZTccb* tccb, int64_t left, int64_t top, int64_t right, int64_t bottom, const void* pixel)
{
    if (tccb)
        tccb->FillRect(QanZRect(Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)), pixel);
}

} // namespace

int16_t QanZTccb::FillRect(const QanZRect& rect, const void* pixel)
{
    if (rect.IsEmpty())
        return 0;
    if (!pixel)
        return -1;
    const int64_t rowBytes = static_cast<int64_t>(rect.right - rect.left) * m_PixelSize;
    if (rowBytes > INT32_MAX)
        return -1;
    QanZBufferINT8U row;
    if (!row.Alloc(static_cast<int32_t>(rowBytes), true))
        return -1;
    for (int64_t i = 0; i < rowBytes; i += m_PixelSize)
        std::memcpy(row.m_Data + i, pixel, static_cast<size_t>(m_PixelSize));
    QanZTccbSequential* writer = OpenSequential(rect, true, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
    if (!writer)
        return -1;
    int16_t result = 0;
    for (int32_t y = rect.top; y < rect.bottom && result == 0; ++y)
        result = writer->WriteLine(row.m_Data);
    const int16_t closed = CloseSequential(writer);
    return result != 0 ? result : closed;
}

QanZTccb* QanZTccb::DupRct(const QanZRect& rect, int32_t position, int32_t flags, const char* label)
{
    if (!m_pSection)
        return nullptr;
    return NamedCopy(m_pSection->DupTccbRect(rect, this, false, position, flags, label), "-DupRct");
}

void QanZTccbTools::DrawLineH(QanZTccb* tccb, const QanZPoint& point, int32_t length, const void* pixel,
                              int32_t thickness)
{
    Fill(tccb, point.x, point.y, int64_t{point.x} + length, int64_t{point.y} + thickness, pixel);
}

void QanZTccbTools::DrawLineV(QanZTccb* tccb, const QanZPoint& point, int32_t length, const void* pixel,
                              int32_t thickness)
{
    Fill(tccb, point.x, point.y, int64_t{point.x} + thickness, int64_t{point.y} + length, pixel);
}

void QanZTccbTools::DrawFrame(QanZTccb* tccb, const QanZRect& r, const void* pixel)
{
    Fill(tccb, r.left, r.top, r.right, int64_t{r.top} + 1, pixel);
    Fill(tccb, r.left, int64_t{r.bottom} - 1, r.right, r.bottom, pixel);
    Fill(tccb, r.left, r.top, int64_t{r.left} + 1, r.bottom, pixel);
    Fill(tccb, int64_t{r.right} - 1, r.top, r.right, r.bottom, pixel);
}

void QanZTccbTools::DrawWideFrame(QanZTccb* tccb, const QanZRect& r, const void* pixel, int32_t width)
{
    if (!tccb)
        return;
    if (width == 1) {
        DrawFrame(tccb, r, pixel);
        return;
    }
    const int64_t grow = static_cast<int64_t>(std::trunc(0.5 * width + 0.5)) - 1;
    const int64_t shrink = width / 2 + 1;
    const QanZRect outer(Clamp32(r.left - grow), Clamp32(r.top - grow), Clamp32(r.right + grow),
                         Clamp32(r.bottom + grow));
    const QanZRect inner(Clamp32(r.left + shrink), Clamp32(r.top + shrink), Clamp32(r.right - shrink),
                         Clamp32(r.bottom - shrink));
    QanZRect parts[4];
    const int32_t n = QanZRectList::SubtractRect(parts, outer, inner);
    for (int32_t i = 0; i < n; ++i)
        tccb->FillRect(parts[i], pixel);
}

void QanZTccbTools::DrawBevelFrame(QanZTccb* tccb, const QanZRect& r, const void* first, const void* second,
                                   int32_t thickness)
{
    Fill(tccb, r.left, int64_t{r.bottom} - thickness, r.right, r.bottom, second);
    Fill(tccb, int64_t{r.right} - thickness, r.top, r.right, r.bottom, second);
    Fill(tccb, r.left, r.top, r.right, int64_t{r.top} + thickness, first);
    Fill(tccb, r.left, r.top, int64_t{r.left} + thickness, r.bottom, first);
}

void QanZTccbTools::DrawFrameRectW(QanZTccb* tccb, const QanZRectW& rect, const void* edge, double lineWidth,
                                   bool fill, const void* fillValue, const void* secondEdge)
{
    if (!tccb || !edge)
        return;
    if (fill) {
        // The pixels whose indices lie within the real rectangle.
        constexpr double t = 1e-10;
        auto clampd = [](double v) { return std::clamp(v, -2147483648.0, 2147483647.0); };
        const int64_t left = static_cast<int64_t>(clampd(std::ceil(rect.left - t)));
        const int64_t top = static_cast<int64_t>(clampd(std::ceil(rect.top - t)));
        const int64_t right = static_cast<int64_t>(clampd(std::floor(rect.right + t)));
        const int64_t bottom = static_cast<int64_t>(clampd(std::floor(rect.bottom + t)));
        Fill(tccb, left, top, right + 1, bottom + 1, fillValue ? fillValue : edge);
    }
    const void* second = secondEdge ? secondEdge : edge;
    QanZDrawThickLine(tccb, {rect.left, rect.bottom}, {rect.right, rect.bottom}, second, lineWidth);
    QanZDrawThickLine(tccb, {rect.right, rect.top}, {rect.right, rect.bottom}, second, lineWidth);
    QanZDrawThickLine(tccb, {rect.left, rect.top}, {rect.right, rect.top}, edge, lineWidth);
    QanZDrawThickLine(tccb, {rect.left, rect.top}, {rect.left, rect.bottom}, edge, lineWidth);
}

int16_t QanZTccbTools::CopyTccbRect(QanZTccb* source, const QanZRect& rect, const QanZPoint& point,
                                    QanZTccb* destination)
{
    if (!source)
        return -1;
    if (!destination)
        destination = source;
    const QanZRect target(point.x, point.y, Clamp32(int64_t{point.x} + rect.right - rect.left),
                          Clamp32(int64_t{point.y} + rect.bottom - rect.top));
    if (source == destination && !rect.IsEmpty() && !target.IsEmpty() && rect.right > target.left &&
        target.right > rect.left && rect.bottom > target.top && target.bottom > rect.top) {
        // Overlapping copy: from an untouched duplicate.
        TccbHolder duplicate;
        QanZTccb* copy = source->Dup();
        if (!copy)
            return -1;
        duplicate.Set(copy, sizeof *copy);
        return CopyTccbRect(copy, rect, point, source);
    }
    if (source->GetPixelSize() != destination->GetPixelSize())
        return -1;
    QanZTccbPixelsIO reader, writer;
    int16_t result = reader.Open(source, 1, false, &rect);
    if (result != 0)
        return result;
    result = writer.Open(destination, 1, true, &target);
    if (result != 0) {
        reader.Close();
        return result;
    }
    QanZBufferINT8U run;
    if (!run.Alloc(reader.GetRunLength() * reader.GetPixelBytes(), true)) {
        writer.Close();
        reader.Close();
        return -1;
    }
    for (int32_t y = rect.top; y < rect.bottom && result == 0; ++y) {
        result = reader.ReadRun(run.m_Data);
        if (result == 0)
            result = writer.WriteRun(run.m_Data);
    }
    writer.Close();
    reader.Close();
    return result;
}
