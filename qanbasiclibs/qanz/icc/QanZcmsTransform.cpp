// The image loops and the dithered line widening of the colour transform base.
#include "qanbasiclibs/qanz/icc/QanZcmsTransform.h"

#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

namespace {

// The 4 × 4 ordered-dither (Bayer) matrix scaled by 16.
constexpr uint16_t kDither[4][4] = {{0, 128, 32, 160}, {192, 64, 224, 96}, {48, 176, 16, 144}, {240, 112, 208, 80}};

} // namespace

int16_t QanZcmsTransform::TransformImage(QanZTccb* destination, QanZTccb* source, const QanZRect* area,
                                         QanZProgress* progress)
{
    return ImageLoop(destination, source, area, progress, false);
}

int16_t QanZcmsTransform::TransformImageDithered(QanZTccb* destination, QanZTccb* source, const QanZRect* area,
                                                 QanZProgress* progress)
{
    return ImageLoop(destination, source, area, progress, true);
}

int16_t QanZcmsTransform::TransformImageInPlace(QanZTccb* image, const QanZRect* area, QanZProgress* progress)
{
    return InPlace(image, area, progress, false);
}

int16_t QanZcmsTransform::TransformImageInPlaceDithered(QanZTccb* image, const QanZRect* area, QanZProgress* progress)
{
    return InPlace(image, area, progress, true);
}

int16_t QanZcmsTransform::InPlace(QanZTccb* image, const QanZRect* area, QanZProgress* progress, bool dithered)
{
    if (!image)
        return -1;
    QanZTccb* copy = image->Dup();
    if (!copy)
        return -1;
    QanZObjContainer<QanZTccb> holder;
    holder.Set(copy, static_cast<unsigned>(sizeof *copy));
    return dithered ? TransformImageDithered(image, copy, area, progress) : TransformImage(image, copy, area, progress);
}

int16_t QanZcmsTransform::ImageLoop(QanZTccb* destination, QanZTccb* source, const QanZRect* area,
                                    QanZProgress* progress, bool dithered)
{
    if (!destination || !source || destination->GetPixelSize() != 4 || source->GetPixelSize() != 4)
        return -1;
    QanZRect rect;
    if (area)
        rect = *area;
    else
        source->GetImageRect(&rect);
    if (rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0)
        return -1;
    QanZTccbPixelsIO reader, writer;
    int16_t result = reader.Open(source, 1, false, &rect);
    if (result != 0)
        return result;
    result = writer.Open(destination, 1, true, &rect);
    if (result != 0) {
        reader.Close();
        return result;
    }
    const size_t width = static_cast<size_t>(rect.right - rect.left);
    std::vector<uint8_t> in, out;
    try {
        in.resize(4 * width);
        out.resize(4 * width);
    } catch (const std::bad_alloc&) {
        writer.Close();
        reader.Close();
        return -1;
    }
    result = 0;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (progress && progress->IsCancelled()) {
            result = 1;
            break;
        }
        if ((result = reader.ReadRun(in.data())) != 0)
            break;
        const bool ok = dithered ? TransformLine32Dithered(in.data(), out.data(), static_cast<uint32_t>(width), rect.left, y)
                                 : TransformLine32To32(in.data(), out.data(), static_cast<uint32_t>(width));
        if (!ok) {
            result = -1;
            break;
        }
        if ((result = writer.WriteRun(out.data())) != 0)
            break;
    }
    writer.Close();
    reader.Close();
    return result;
}

bool QanZcmsTransform::TransformLine32Dithered(const uint8_t* source, uint8_t* destination, uint32_t count, int32_t x,
                                               int32_t y)
{
    if (count == 0 || !source || !destination)
        return false;
    std::vector<uint16_t> wide;
    try {
        wide.resize(3 * size_t{count});
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool plain = x == kNoDither && y == kNoDither;
    const uint32_t row = static_cast<uint32_t>(y) & 3;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t d = plain ? 0 : kDither[row][(static_cast<uint32_t>(x) + i) & 3];
        for (int c = 0; c < 3; ++c)
            wide[3 * size_t{i} + c] = static_cast<uint16_t>(source[4 * size_t{i} + c] * 256 + d);
    }
    if (!TransformLine48To32(wide.data(), destination, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        destination[4 * size_t{i} + 3] = source[4 * size_t{i} + 3];
    return true;
}
