// The glue that lets the palette quantiser read its colours from a TCCB and
// write palette indexes into a 1-byte TCCB. The quantiser's callbacks carry no
// context of their own, so each thread keeps the context of the pass it runs.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "qanbasiclibs/qanz/drawing/QanZDecolor.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

namespace {

constexpr int16_t kErrChannels = -10806;
constexpr int16_t kErrOutside = -10807;
// Read results: an ordinary pixel, and one the quantiser leaves out.
constexpr int32_t kPixelWeight = 7;

struct DecolorContext {
    QanZTccb* source = nullptr;
    QanZTccb* destination = nullptr;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t destX = 0;
    int32_t destY = 0;
    int32_t channels = 3;
    int32_t value = 0;
    int32_t value2 = 0;
};

thread_local DecolorContext g_Context;

bool ReadColour(int32_t x, int32_t y, int32_t* red, int32_t* green, int32_t* blue, uint8_t* alpha)
{
    const DecolorContext& c = g_Context;
    uint8_t pixel[4] = {0, 0, 0, 0};
    if (!c.source || c.source->GetPixel(x + c.sourceX, y + c.sourceY, pixel) != 0)
        return false;
    *red = pixel[2];
    *green = pixel[1];
    *blue = pixel[0];
    *alpha = pixel[3];
    return true;
}

// A pixel with a non-zero fourth byte (4 channels) is left out.
int32_t ReadMasked(int32_t x, int32_t y, int32_t* red, int32_t* green, int32_t* blue)
{
    uint8_t alpha = 0;
    if (!ReadColour(x, y, red, green, blue, &alpha))
        return -1;
    return g_Context.channels == 4 && alpha != 0 ? QanZDecolor::kTransparent : kPixelWeight;
}

// A pixel of alpha 0 (4 channels) is transparent.
int32_t ReadTransparent(int32_t x, int32_t y, int32_t* red, int32_t* green, int32_t* blue)
{
    uint8_t alpha = 0;
    if (!ReadColour(x, y, red, green, blue, &alpha))
        return -1;
    return g_Context.channels == 4 && alpha == 0 ? QanZDecolor::kTransparent : kPixelWeight;
}

int32_t WriteIndex(int32_t x, int32_t y, int32_t index)
{
    const DecolorContext& c = g_Context;
    const uint8_t byte = static_cast<uint8_t>(index);
    if (!c.destination || c.destination->PutPixel(x + c.destX, y + c.destY, &byte) != 0)
        return -1;
    return 0;
}

// Checks the channel count and the start, and cuts the area to the source's
// image: 0, kErrChannels or kErrOutside.
int16_t SetArea(QanZTccb* source, int32_t channels, int32_t x, int32_t y, int32_t* width, int32_t* height)
{
    if (channels != 3 && channels != 4)
        return kErrChannels;
    // The colour lies in bytes 0 to 2 and the alpha in byte 3 of the pixel.
    if (!source || source->GetPixelSize() < channels || source->GetPixelSize() > 4)
        return kErrChannels;
    QanZRect image;
    source->GetImageRect(&image);
    const int64_t w = int64_t{image.right} - image.left, h = int64_t{image.bottom} - image.top;
    if (x < 0 || x >= w || y < 0 || y >= h)
        return kErrOutside;
    if (*width < 0 || *width > w - x)
        *width = static_cast<int32_t>(w - x);
    if (*height < 0 || *height > h - y)
        *height = static_cast<int32_t>(h - y);
    return 0;
}

void Remember(QanZTccb* source, QanZTccb* destination, int32_t channels, int32_t x, int32_t y, int32_t value,
              int32_t value2, int32_t destX, int32_t destY)
{
    g_Context = DecolorContext{source, destination, x, y, destX, destY, channels, value, value2};
}

enum class Pass { Histogram, Scan, Map };

template <class Progress>
int16_t Run(QanZDecolor* decolor, Pass pass, QanZTccb* source, QanZTccb* destination, Progress progress,
            int32_t channels, int32_t value, int32_t x, int32_t y, int32_t width, int32_t height, int32_t value2,
            int32_t destX, int32_t destY, bool transparent)
{
    if (!decolor)
        return -1;
    const int16_t area = SetArea(source, channels, x, y, &width, &height);
    if (area != 0)
        return area;
    if (pass == Pass::Map) {
        if (!destination || destination->GetPixelSize() != 1)
            return -1;
        QanZRect image;
        destination->GetImageRect(&image);
        const int64_t w = int64_t{image.right} - image.left, h = int64_t{image.bottom} - image.top;
        if (destX < 0 || destY < 0 || destX + int64_t{width} > w || destY + int64_t{height} > h)
            return kErrOutside;
    }
    Remember(source, destination, channels, x, y, value, value2, destX, destY);
    QanZDecolor::ReadFunc read = transparent ? ReadTransparent : ReadMasked;
    if constexpr (std::is_same_v<Progress, QanZDecolor::ProgressFunc2>)
        decolor->SetFunc2(read, WriteIndex, progress);
    else
        decolor->SetFunc(read, WriteIndex, progress);
    int16_t result = 0;
    switch (pass) {
    case Pass::Histogram:
        result = decolor->ScanHist(width, height);
        break;
    case Pass::Scan:
        result = decolor->Scan(width, height);
        break;
    case Pass::Map:
        result = decolor->Decolor(width, height);
        break;
    }
    g_Context = DecolorContext{};
    return result;
}

} // namespace

int16_t QanZTccb::DecolorScanHist(QanZDecolor* decolor, DecolorProgress progress, int32_t value, int32_t x, int32_t y,
                                  int32_t width, int32_t height, int32_t channels)
{
    return Run(decolor, Pass::Histogram, this, nullptr, progress, channels, value, x, y, width, height, 0, 0, 0, false);
}

int16_t QanZTccb::DecolorScan(QanZDecolor* decolor, DecolorProgress progress, int32_t value, int32_t x, int32_t y,
                              int32_t width, int32_t height, int32_t channels)
{
    return Run(decolor, Pass::Scan, this, nullptr, progress, channels, value, x, y, width, height, 0, 0, 0, false);
}

int16_t QanZTccb::Decolor(QanZDecolor* decolor, QanZTccb* source, DecolorProgress progress, int32_t channels,
                          int32_t value, int32_t x, int32_t y, int32_t width, int32_t height, int32_t value2,
                          int32_t destX, int32_t destY)
{
    return Run(decolor, Pass::Map, source, this, progress, channels, value, x, y, width, height, value2, destX, destY,
               false);
}

int16_t QanZTccb::DecolorScanHist2(QanZDecolor* decolor, DecolorProgress2 progress, int32_t value, int32_t x,
                                   int32_t y, int32_t width, int32_t height, int32_t channels, bool transparent)
{
    return Run(decolor, Pass::Histogram, this, nullptr, progress, channels, value, x, y, width, height, 0, 0, 0,
               transparent);
}

int16_t QanZTccb::DecolorScan2(QanZDecolor* decolor, DecolorProgress2 progress, int32_t value, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t channels, bool transparent)
{
    return Run(decolor, Pass::Scan, this, nullptr, progress, channels, value, x, y, width, height, 0, 0, 0,
               transparent);
}

int16_t QanZTccb::Decolor2(QanZDecolor* decolor, QanZTccb* source, DecolorProgress2 progress, int32_t channels,
                           int32_t value, int32_t x, int32_t y, int32_t width, int32_t height, int32_t value2,
                           int32_t destX, int32_t destY, bool transparent)
{
    return Run(decolor, Pass::Map, source, this, progress, channels, value, x, y, width, height, value2, destX, destY,
               transparent);
}
