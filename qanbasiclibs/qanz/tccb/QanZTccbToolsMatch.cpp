// Quarter-pixel block matching and half-pixel shifts, the two tools of the
// image stabilisers: the first measures how well a block of a reference frame
// matches a candidate frame at a quarter-pixel position, the second makes the
// shifted frame once the move is known.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

namespace {

int32_t FloorDiv(int64_t v, int32_t d)
{
    return static_cast<int32_t>(v >= 0 ? v / d : -((-v + d - 1) / d));
}

// The fixed interpolation weights of the quarter positions: fraction 0 keeps
// a, 1 is 3:1, 2 is 1:1, 3 is 1:3, each rounded.
inline uint8_t Quarter(uint32_t a, uint32_t b, int32_t fraction)
{
    switch (fraction) {
    case 1:
        return static_cast<uint8_t>((3 * a + b + 2) / 4);
    case 2:
        return static_cast<uint8_t>((a + b + 1) / 2);
    case 3:
        return static_cast<uint8_t>((a + 3 * b + 2) / 4);
    default:
        return static_cast<uint8_t>(a);
    }
}

void ReportSad(int16_t code)
{
    QanZDebug::Assert(0, __FILE__, __LINE__, "ブロックマッチングを実行できません。", false, 0, nullptr,
                      "QanZTccbTools::CalcSAD_X4");
    (void)code;
}

} // namespace

int32_t QanZTccbTools::CalcSAD_X4(int32_t x, int32_t y, int32_t width, int32_t height, QanZTccb* reference,
                                  int32_t qx, int32_t qy, QanZTccb* candidate, int32_t limit, QanZTccb* output)
{
    if (!reference || !candidate || reference->GetPixelSize() != 4 || candidate->GetPixelSize() != 4) {
        ReportSad(-1);
        return -1;
    }
    // Work rows: the reference row, two candidate rows in turn and the
    // interpolated row (one pixel wider than the block).
    QanZBufferINT8U refRow, candRows[2], interp;
    const int64_t wide = static_cast<int64_t>(width) + 1;
    if (width <= 0 || wide * 4 > INT32_MAX || !refRow.Alloc(width * 4, true) ||
        !candRows[0].Alloc(static_cast<int32_t>(wide * 4), true) ||
        !candRows[1].Alloc(static_cast<int32_t>(wide * 4), true) || !interp.Alloc(static_cast<int32_t>(wide * 4), true)) {
        ReportSad(kErrNoMemory);
        return kErrNoMemory;
    }
    const int32_t wholeX = FloorDiv(qx, 4), wholeY = FloorDiv(qy, 4);
    const int32_t fx = qx - 4 * wholeX, fy = qy - 4 * wholeY;
    auto end = [](int32_t a, int64_t n) { return static_cast<int32_t>(std::min<int64_t>(a + n, INT32_MAX)); };
    const QanZRect block(x, y, end(x, width), end(y, height));
    const QanZRect window(wholeX, wholeY, end(wholeX, wide), end(wholeY, int64_t{height} + 1));
    QanZTccbPixelsIO refReader, candReader, writer;
    int16_t code = refReader.Open(reference, 1, false, &block);
    if (code == 0)
        code = candReader.Open(candidate, 1, false, &window);
    if (code == 0 && output) {
        const QanZRect target(wholeX, wholeY, end(wholeX, width), end(wholeY, height));
        code = output->GetPixelSize() != 4 ? -1 : writer.Open(output, 1, true, &target);
    }
    if (code != 0) {
        ReportSad(code);
        return code;
    }

    QanZDebug::Verify(candReader.ReadRun(candRows[0].m_Data), __FILE__, __LINE__, false);
    int64_t sum = 0;
    bool abandoned = false;
    for (int32_t r = 0; r < height; ++r) {
        QanZDebug::Verify(refReader.ReadRun(refRow.m_Data), __FILE__, __LINE__, false);
        const uint8_t* cur = candRows[r % 2].m_Data;
        uint8_t* next = candRows[(r + 1) % 2].m_Data;
        QanZDebug::Verify(candReader.ReadRun(next), __FILE__, __LINE__, false);
        uint8_t* row = interp.m_Data;
        for (int64_t i = 0; i < wide * 4; i += 4) {
            for (int32_t k = 0; k < 3; ++k)
                row[i + k] = Quarter(cur[i + k], next[i + k], fy);
            row[i + 3] = cur[i + 3];
        }
        if (fx != 0) {
            for (int64_t i = 0; i < int64_t{width} * 4; i += 4)
                for (int32_t k = 0; k < 3; ++k)
                    row[i + k] = Quarter(row[i + k], row[i + 4 + k], fx);
        }
        const uint8_t* ref = refRow.m_Data;
        for (int64_t i = 0; i < int64_t{width} * 4; i += 4)
            sum += std::abs(ref[i] - row[i]) + std::abs(ref[i + 1] - row[i + 1]) + std::abs(ref[i + 2] - row[i + 2]);
        if (sum > limit) {
            abandoned = true;
            break;
        }
        if (output)
            writer.WriteRun(fx == 0 && fy == 0 ? cur : row);
    }
    writer.Close();
    candReader.Close();
    refReader.Close();
    // A sum past 32 bits is as bad as an abandoned one.
    return abandoned || sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// --- Half-pixel shift -------------------------------------------------------------------

namespace {

// Averages of the channels that move: the first three of 4- and 8-byte pixels,
// the only one of 1-byte pixels; the last channel keeps the first pixel's.
template <class Channel>
void AveragePixel(uint8_t* a, const uint8_t* b, int32_t channels)
{
    Channel x[4], y[4];
    std::memcpy(x, a, sizeof(Channel) * static_cast<size_t>(std::max(channels, 1)));
    std::memcpy(y, b, sizeof(Channel) * static_cast<size_t>(std::max(channels, 1)));
    const int32_t averaged = channels == 1 ? 1 : 3;
    for (int32_t k = 0; k < averaged; ++k)
        x[k] = static_cast<Channel>((static_cast<uint32_t>(x[k]) + y[k]) / 2);
    std::memcpy(a, x, sizeof(Channel) * static_cast<size_t>(std::max(channels, 1)));
}

void Average(uint8_t* a, const uint8_t* b, int32_t bytes)
{
    if (bytes == 8)
        AveragePixel<uint16_t>(a, b, 4);
    else if (bytes == 4)
        AveragePixel<uint8_t>(a, b, 4);
    else
        AveragePixel<uint8_t>(a, b, 1);
}

// Pixel k becomes the average of pixels k and k + 1, for k up to width - 2;
// the last pixel stays as read.
void HalfStepX(uint8_t* row, int32_t width, int32_t bytes)
{
    for (int64_t k = 0; k + 1 < width; ++k)
        Average(row + k * bytes, row + (k + 1) * bytes, bytes);
}

} // namespace

int16_t QanZTccbTools::OffsetX2Tccb(TccbHolder* result, QanZTccb* source, int32_t dx, int32_t dy, const QanZRect* clip)
{
    if (!result || !source)
        return -1;
    const int32_t bytes = source->GetPixelSize();
    if (bytes != 1 && bytes != 4 && bytes != 8)
        return -1;
    const int64_t ax = -int64_t{dx}, ay = -int64_t{dy};
    const int64_t ex = ax >= 0 ? ax / 2 : -((-ax + 1) / 2);
    const int64_t ey = ay >= 0 ? ay / 2 : -((-ay + 1) / 2);
    const bool hx = ax - 2 * ex == 1, hy = ay - 2 * ey == 1;
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    QanZRect image;
    source->GetImageRect(&image);
    QanZRect out(clamp(image.left - ex), clamp(image.top - ey), clamp(image.right - ex), clamp(image.bottom - ey));
    if (clip && !QanZRect::Intersect(&out, out, *clip))
        out = QanZRect();
    if (out.IsEmpty())
        out = QanZRect();
    const QanZRect window(clamp(out.left + ex), clamp(out.top + ey), clamp(out.right + ex + (hx ? 1 : 0)),
                          clamp(out.bottom + ey + (hy ? 1 : 0)));

    QanZTccb* shifted = source->DupCct();
    if (!shifted)
        return -1;
    result->Set(shifted, sizeof *shifted);
    const int64_t width = static_cast<int64_t>(out.right) - out.left;
    QanZBufferINT8U a, b;
    if ((width + 1) * bytes > INT32_MAX || !a.Alloc(static_cast<int32_t>((width + 1) * bytes), true) ||
        (hy && !b.Alloc(static_cast<int32_t>((width + 1) * bytes), true)))
        return -1;
    QanZTccbPixelsIO reader, writer;
    int16_t code = reader.Open(source, 1, false, &window);
    if (code == 0)
        code = writer.Open(shifted, 1, true, &out);
    if (code != 0)
        return code;
    const int32_t w = static_cast<int32_t>(width);
    uint8_t* rowA = a.m_Data;
    uint8_t* rowB = b.m_Data;
    if (hy) {
        code = reader.ReadRun(rowA);
        if (code == 0 && hx)
            HalfStepX(rowA, w, bytes);
        for (int32_t y = out.top; y < out.bottom && code == 0; ++y) {
            code = reader.ReadRun(rowB);
            if (code != 0)
                break;
            if (hx)
                HalfStepX(rowB, w, bytes);
            for (int64_t k = 0; k < w; ++k)
                Average(rowA + k * bytes, rowB + k * bytes, bytes);
            code = writer.WriteRun(rowA);
            // The row just read is the upper row of the next pair.
            std::swap(rowA, rowB);
        }
    } else {
        for (int32_t y = out.top; y < out.bottom && code == 0; ++y) {
            code = reader.ReadRun(rowA);
            if (code != 0)
                break;
            if (hx)
                HalfStepX(rowA, w, bytes);
            code = writer.WriteRun(rowA);
        }
    }
    writer.Close();
    reader.Close();
    return code;
}
