#include "qanbasiclibs/qanz/colour/QanZColorTables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "qanbasiclibs/qanz/colour/QanZColorHSV.h"

// The stored hue/saturation/value map (QanZColorTablesHSVMap.cpp).
extern const uint8_t kQanZHSVMap8[kQanZHSVMap8Size];

namespace {

constexpr int16_t kErrPixelSize = -10002;

struct YccPart {
    uint8_t y, cb, cr;
};
struct CbPart {
    int8_t green;
    uint8_t spare;
    int16_t blue;
};
struct CrPart {
    int16_t red;
    int8_t green;
    uint8_t spare;
};

struct Tables {
    uint8_t tenth[2551];
    YccPart red[256], green[256], blue[256];
    CbPart cb[256];
    CrPart cr[256];
};

Tables g_Tables;
std::once_flag g_Once;

void Fill()
{
    Tables& t = g_Tables;
    for (int32_t i = 0; i <= 2550; ++i)
        t.tenth[i] = static_cast<uint8_t>((i + 9) / 10);
    for (int32_t i = 0; i < 256; ++i) {
        t.red[i] = {static_cast<uint8_t>(77 * i / 256), static_cast<uint8_t>(43 * i / 256),
                    static_cast<uint8_t>(128 * i / 256)};
        t.green[i] = {static_cast<uint8_t>(150 * i / 256), static_cast<uint8_t>(85 * i / 256),
                      static_cast<uint8_t>(107 * i / 256)};
        t.blue[i] = {static_cast<uint8_t>(29 * i / 256), static_cast<uint8_t>(128 * i / 256),
                     static_cast<uint8_t>(21 * i / 256)};
        // The index read as a signed byte; division rounds toward zero.
        const int32_t s = static_cast<int8_t>(static_cast<uint8_t>(i));
        t.cb[i] = {static_cast<int8_t>(86 * s / 256), 0, static_cast<int16_t>(454 * s / 256)};
        t.cr[i] = {static_cast<int16_t>(359 * s / 256), static_cast<int8_t>(183 * s / 256), 0};
    }
}

const Tables& T()
{
    QanZInitColorTables();
    return g_Tables;
}

uint8_t Clamp8(int32_t v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

bool ArraySize(int32_t pixelSize)
{
    return pixelSize == 3 || pixelSize == 4;
}

template <class F>
int16_t ForRun(uint8_t* pixels, int32_t count, int32_t stride, F f)
{
    for (int32_t i = 0; i < count; ++i)
        f(pixels + static_cast<ptrdiff_t>(i) * stride);
    return 0;
}

template <class F>
int16_t ForArray(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize, F f)
{
    if (!ArraySize(pixelSize))
        return kErrPixelSize;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* s = source + static_cast<ptrdiff_t>(i) * pixelSize;
        uint8_t* d = destination + static_cast<ptrdiff_t>(i) * pixelSize;
        const uint8_t in[3] = {s[0], s[1], s[2]};
        f(in, d);
        if (pixelSize == 4)
            d[3] = s[3];
    }
    return 0;
}

void HsvToRgb(uint8_t* p, bool reversed)
{
    uint8_t b, g, r;
    QanZColorHSV::HSV2RGB8(p[0], p[1], p[2], &b, &g, &r);
    p[0] = reversed ? r : b;
    p[1] = g;
    p[2] = reversed ? b : r;
}

void RgbToHsv(uint8_t* p)
{
    uint8_t h, s, v;
    QanZCnvRGB2HSV8(p[0], p[1], p[2], &h, &s, &v);
    p[0] = h, p[1] = s, p[2] = v;
}

template <class P>
P* At(P* pixels, int32_t i, int32_t stride)
{
    using Byte = std::conditional_t<std::is_const_v<P>, const uint8_t, uint8_t>;
    return reinterpret_cast<P*>(reinterpret_cast<Byte*>(pixels) + static_cast<ptrdiff_t>(i) * stride);
}

using PixelConversion = void (*)(const uint8_t*, uint8_t*);

void InPlace(PixelConversion f, uint8_t* pixel)
{
    const uint8_t in[3] = {pixel[0], pixel[1], pixel[2]};
    f(in, pixel);
}

int16_t ForPairs(PixelConversion f, const uint8_t* source, uint8_t* destination, int32_t count, int32_t sourceStride,
                 int32_t destinationStride)
{
    for (int32_t i = 0; i < count; ++i)
        f(At(source, i, sourceStride), At(destination, i, destinationStride));
    return 0;
}

} // namespace

void QanZInitColorTables()
{
    std::call_once(g_Once, Fill);
}

const uint8_t* QanZGetTenthTable()
{
    return T().tenth;
}

// --- YCbCr --------------------------------------------------------------------

void QanZCnvRGB2YCC8(const uint8_t* source, uint8_t* destination)
{
    const Tables& t = T();
    const YccPart& b = t.blue[source[0]];
    const YccPart& g = t.green[source[1]];
    const YccPart& r = t.red[source[2]];
    destination[0] = static_cast<uint8_t>(r.y + g.y + b.y);
    destination[1] = static_cast<uint8_t>(b.cb - r.cb - g.cb + 128);
    destination[2] = static_cast<uint8_t>(r.cr - g.cr - b.cr + 128);
}

void QanZCnvRGB2YCC8InPlace(uint8_t* pixel)
{
    InPlace(QanZCnvRGB2YCC8, pixel);
}

int16_t QanZCnvRGB2YCC8Run(const uint8_t* source, uint8_t* destination, int32_t count, int32_t sourceStride,
                           int32_t destinationStride)
{
    return ForPairs(QanZCnvRGB2YCC8, source, destination, count, sourceStride, destinationStride);
}

int16_t QanZCnvRGB2YCC8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride)
{
    return ForRun(pixels, count, stride, QanZCnvRGB2YCC8InPlace);
}

void QanZCnvYCC2RGB8(const uint8_t* source, uint8_t* destination)
{
    const Tables& t = T();
    const int32_t y = source[0];
    const CbPart& cb = t.cb[static_cast<uint8_t>(source[1] - 128)];
    const CrPart& cr = t.cr[static_cast<uint8_t>(source[2] - 128)];
    destination[0] = Clamp8(y + cb.blue);
    destination[1] = Clamp8(y - cr.green - cb.green);
    destination[2] = Clamp8(y + cr.red);
}

void QanZCnvYCC2RGB8InPlace(uint8_t* pixel)
{
    InPlace(QanZCnvYCC2RGB8, pixel);
}

int16_t QanZCnvYCC2RGB8Run(const uint8_t* source, uint8_t* destination, int32_t count, int32_t sourceStride,
                           int32_t destinationStride)
{
    return ForPairs(QanZCnvYCC2RGB8, source, destination, count, sourceStride, destinationStride);
}

int16_t QanZCnvYCC2RGB8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride)
{
    return ForRun(pixels, count, stride, QanZCnvYCC2RGB8InPlace);
}

// --- Byte HSV, tables and inversions ------------------------------------------------

int16_t QanZCnvHSV2RGB8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride)
{
    return ForRun(pixels, count, stride, [](uint8_t* p) { HsvToRgb(p, false); });
}

int16_t QanZCnvHSV2RGB8RunInPlaceReversed(uint8_t* pixels, int32_t count, int32_t stride)
{
    return ForRun(pixels, count, stride, [](uint8_t* p) { HsvToRgb(p, true); });
}

int16_t QanZCnvHSV2RGB8Array(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize)
{
    return ForArray(source, destination, count, pixelSize, [](const uint8_t* in, uint8_t* d) {
        QanZColorHSV::HSV2RGB8(in[0], in[1], in[2], &d[0], &d[1], &d[2]);
    });
}

int16_t QanZCnvRGB2HSV8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride)
{
    return ForRun(pixels, count, stride, RgbToHsv);
}

int16_t QanZCnvRGB2HSV8Array(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize)
{
    return ForArray(source, destination, count, pixelSize,
                    [](const uint8_t* in, uint8_t* d) { QanZCnvRGB2HSV8(in[0], in[1], in[2], &d[0], &d[1], &d[2]); });
}

int16_t QanZCnvApplyLUT8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride, const uint8_t* table0,
                                   const uint8_t* table1, const uint8_t* table2)
{
    return ForRun(pixels, count, stride, [=](uint8_t* p) {
        p[0] = table0[p[0]];
        p[1] = table1[p[1]];
        p[2] = table2[p[2]];
    });
}

int16_t QanZCnvRGB2HSV8LUTRunInPlace(uint8_t* pixels, int32_t count, int32_t stride, const uint8_t* hueTable,
                                     const uint8_t* saturationTable, const uint8_t* valueTable)
{
    QanZCnvRGB2HSV8RunInPlace(pixels, count, stride);
    return QanZCnvApplyLUT8RunInPlace(pixels, count, stride, hueTable, saturationTable, valueTable);
}

int16_t QanZCnvApplyHSVLUT8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride, const uint8_t* hueTable,
                                      const uint8_t* saturationTable, const uint8_t* valueTable)
{
    QanZCnvRGB2HSV8LUTRunInPlace(pixels, count, stride, hueTable, saturationTable, valueTable);
    return QanZCnvHSV2RGB8RunInPlace(pixels, count, stride);
}

int16_t QanZCnvHSVLUT2RGB8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride, const uint8_t* hueTable,
                                     const uint8_t* saturationTable, const uint8_t* valueTable)
{
    QanZCnvApplyLUT8RunInPlace(pixels, count, stride, hueTable, saturationTable, valueTable);
    return QanZCnvHSV2RGB8RunInPlace(pixels, count, stride);
}

int16_t QanZCnvRGB2CMY8Array(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize)
{
    return ForArray(source, destination, count, pixelSize, [](const uint8_t* in, uint8_t* d) {
        d[0] = static_cast<uint8_t>(255 - in[2]);
        d[1] = static_cast<uint8_t>(255 - in[1]);
        d[2] = static_cast<uint8_t>(255 - in[0]);
    });
}

int16_t QanZCnvCMY2RGB8Array(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize)
{
    return QanZCnvRGB2CMY8Array(source, destination, count, pixelSize);
}

// --- Grey ---------------------------------------------------------------------------

int16_t QanZCnvGrayWeighted8(uint8_t* pixels, int32_t count, int32_t stride)
{
    const uint8_t* tenth = QanZGetTenthTable();
    return ForRun(pixels, count, stride, [tenth](uint8_t* p) { p[0] = p[1] = p[2] = tenth[6 * p[1] + 3 * p[2] + p[0]]; });
}

int16_t QanZCnvGrayAverage8(uint8_t* pixels, int32_t count, int32_t stride)
{
    return ForRun(pixels, count, stride,
                  [](uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3); });
}

int16_t QanZCnvGrayMax8(uint8_t* pixels, int32_t count, int32_t stride)
{
    return ForRun(pixels, count, stride, [](uint8_t* p) { p[0] = p[1] = p[2] = std::max({p[0], p[1], p[2]}); });
}

namespace {

template <class F>
int16_t ForRun16(uint16_t* pixels, int32_t count, int32_t stride, F f)
{
    for (int32_t i = 0; i < count; ++i) {
        uint16_t* p = At(pixels, i, stride);
        p[0] = p[1] = p[2] = f(p[0], p[1], p[2]);
    }
    return 0;
}

} // namespace

int16_t QanZCnvGrayWeighted16(uint16_t* pixels, int32_t count, int32_t stride)
{
    return ForRun16(pixels, count, stride,
                    [](uint32_t b, uint32_t g, uint32_t r) { return static_cast<uint16_t>((6 * g + 3 * r + b) / 10); });
}

int16_t QanZCnvGrayAverage16(uint16_t* pixels, int32_t count, int32_t stride)
{
    return ForRun16(pixels, count, stride,
                    [](uint32_t b, uint32_t g, uint32_t r) { return static_cast<uint16_t>((b + g + r) / 3); });
}

int16_t QanZCnvGrayMax16(uint16_t* pixels, int32_t count, int32_t stride)
{
    return ForRun16(pixels, count, stride,
                    [](uint32_t b, uint32_t g, uint32_t r) { return static_cast<uint16_t>(std::max({b, g, r})); });
}

// --- HSV, floating and 16-bit ---------------------------------------------------------

namespace {

// The case of the three tests R > B (1), G > R (2), B > G (4): which channel is
// largest and which smallest. 0 (and the impossible 7): all equal.
int32_t HsvCase(double b, double g, double r)
{
    return (r > b ? 1 : 0) | (g > r ? 2 : 0) | (b > g ? 4 : 0);
}

} // namespace

void QanZCnvRGB2HSV(double blue, double green, double red, double* hue, double* saturation, double* value)
{
    const double b = blue, g = green, r = red;
    double h = 0.0, s = 0.0;
    switch (HsvCase(b, g, r)) {
    case 1: h = (g - b) / (r - b) / 6.0, s = (r - b) / r; break;
    case 2: h = (b - r) / (g - r) / 6.0 + 1.0 / 3.0, s = (g - r) / g; break;
    case 3: h = 1.0 / 3.0 - (r - b) / (g - b) / 6.0, s = (g - b) / g; break;
    case 4: h = (r - g) / (b - g) / 6.0 + 2.0 / 3.0, s = (b - g) / b; break;
    case 5: h = 1.0 - (b - g) / (r - g) / 6.0, s = (r - g) / r; break;
    case 6: h = 2.0 / 3.0 - (g - r) / (b - r) / 6.0, s = (b - r) / b; break;
    default: break;
    }
    *hue = h;
    *saturation = s;
    *value = std::max({b, g, r});
}

void QanZCnvHSV2RGB(double hue, double saturation, double value, double* blue, double* green, double* red)
{
    const double h = hue, v = value;
    double b = v, g = v, r = v;
    if (saturation != 0.0) {
        const double c = saturation * v, m = v - c;
        if (h <= 1.0 / 6.0)
            r = v, b = m, g = m + 6.0 * c * h;
        else if (h < 1.0 / 3.0)
            g = v, b = m, r = m + 6.0 * c * (1.0 / 3.0 - h);
        else if (h <= 0.5)
            g = v, r = m, b = m + 6.0 * c * (h - 1.0 / 3.0);
        else if (h < 2.0 / 3.0)
            b = v, r = m, g = m + 6.0 * c * (2.0 / 3.0 - h);
        else if (h <= 5.0 / 6.0)
            b = v, g = m, r = m + 6.0 * c * (h - 2.0 / 3.0);
        else
            r = v, g = m, b = m + 6.0 * c * (1.0 - h);
    }
    *blue = b, *green = g, *red = r;
}

void QanZCnvRGB2HSV16(uint16_t blue, uint16_t green, uint16_t red, uint16_t* hue, uint16_t* saturation,
                      uint16_t* value)
{
    const uint32_t b = blue, g = green, r = red;
    uint32_t h = 0, largest = std::max({b, g, r}), smallest = std::min({b, g, r});
    switch (HsvCase(b, g, r)) {
    case 1: h = (g - b) * 10923 / (r - b); break;
    case 2: h = (b - r) * 10923 / (g - r) + 21845; break;
    case 3: h = 21845 - (r - b) * 10922 / (g - b); break;
    case 4: h = 43690 + (r - g) * 10923 / (b - g); break;
    case 5: h = 65535 - (b - g) * 10922 / (r - g); break;
    case 6: h = 43690 - (g - r) * 10922 / (b - r); break;
    default: smallest = largest; break;
    }
    *hue = static_cast<uint16_t>(h);
    *saturation = static_cast<uint16_t>(largest > 0 ? (largest - smallest) * 65535u / largest : 0);
    *value = static_cast<uint16_t>(largest);
}

void QanZCnvHSV2RGB16(uint16_t hue, uint16_t saturation, uint16_t value, uint16_t* blue, uint16_t* green,
                      uint16_t* red)
{
    const uint32_t h = hue, v = value;
    uint32_t b = v, g = v, r = v;
    if (saturation != 0) {
        auto ceil = [](uint64_t a, uint64_t d) { return static_cast<uint32_t>((a + d - 1) / d); };
        const uint32_t c = ceil(static_cast<uint64_t>(saturation) * v, 65535);
        const uint32_t m = v - c;
        if (h <= 10923)
            r = v, b = m, g = m + ceil(static_cast<uint64_t>(c) * h, 10923);
        else if (h < 21845)
            g = v, b = m, r = m + ceil(static_cast<uint64_t>(21845 - h) * c, 10922);
        else if (h <= 32768)
            g = v, r = m, b = m + ceil(static_cast<uint64_t>(c) * (h - 21845), 10923);
        else if (h < 43690)
            b = v, r = m, g = m + ceil(static_cast<uint64_t>(43690 - h) * c, 10922);
        else if (h > 54613)
            r = v, g = m, b = m + ceil(static_cast<uint64_t>(65535 - h) * c, 10922);
        else
            b = v, g = m, r = m + ceil(static_cast<uint64_t>(c) * (h - 43690), 10923);
    }
    *blue = static_cast<uint16_t>(std::min<uint32_t>(b, 65535));
    *green = static_cast<uint16_t>(std::min<uint32_t>(g, 65535));
    *red = static_cast<uint16_t>(std::min<uint32_t>(r, 65535));
}

// --- HSL -----------------------------------------------------------------------------

void QanZCnvRGB2HSL(double blue, double green, double red, double* hue, double* saturation, double* lightness)
{
    const double largest = std::max({blue, green, red}), smallest = std::min({blue, green, red});
    const double l = (largest + smallest) / 2.0;
    *lightness = l;
    // Black and white have no colour; the stretch below would divide by zero.
    if (l <= 0.0 || l >= 1.0) {
        *hue = 0.0, *saturation = 0.0;
        return;
    }
    auto stretch = [l](double x) { return l < 0.5 ? x / (2.0 * l) : (x - 2.0 * l + 1.0) / (2.0 * (1.0 - l)); };
    const double sb = stretch(blue), sg = stretch(green), sr = stretch(red);
    const double m = std::max({sb, sg, sr}), n = std::min({sb, sg, sr});
    if (m == n || m == 0.5 || n == 0.5) {
        *hue = 1.0, *saturation = 0.0;
        return;
    }
    const double s = m - n;
    const double r = (sr - 0.5) / s + 0.5, g = (sg - 0.5) / s + 0.5, b = (sb - 0.5) / s + 0.5;
    double degrees;
    if (m == sr)
        degrees = b < g ? g * 60.0 : 360.0 - b * 60.0;
    else if (m == sg)
        degrees = r <= b ? b * 60.0 + 120.0 : 120.0 - r * 60.0;
    else
        degrees = g <= r ? r * 60.0 + 240.0 : 240.0 - g * 60.0;
    *hue = degrees / 360.0;
    *saturation = s;
}

void QanZCnvHSL2RGB(double hue, double saturation, double lightness, double* blue, double* green, double* red)
{
    double a = hue * 360.0;
    while (a > 360.0)
        a -= 360.0;
    double rgb[3] = {0.0, 0.0, 0.0};
    if (a >= 0.0) {
        switch (static_cast<int32_t>(std::floor(a / 60.0))) {
        case 0: rgb[0] = 1, rgb[1] = a / 60.0, rgb[2] = 0; break;
        case 1: rgb[0] = (120.0 - a) / 60.0, rgb[1] = 1, rgb[2] = 0; break;
        case 2: rgb[0] = 0, rgb[1] = 1, rgb[2] = (a - 120.0) / 60.0; break;
        case 3: rgb[0] = 0, rgb[1] = (240.0 - a) / 60.0, rgb[2] = 1; break;
        case 4: rgb[0] = (a - 240.0) / 60.0, rgb[1] = 0, rgb[2] = 1; break;
        default: rgb[0] = 1, rgb[1] = 0, rgb[2] = (360.0 - a) / 60.0; break;
        }
    }
    for (double& x : rgb) {
        x += (0.5 - x) * (1.0 - saturation);
        x = lightness < 0.5 ? x * 2.0 * lightness : x + (1.0 - x) * (lightness - 0.5) * 2.0;
    }
    *red = rgb[0], *green = rgb[1], *blue = rgb[2];
}

void QanZCnvRGB2HSL8(uint8_t blue, uint8_t green, uint8_t red, uint8_t* hue, uint8_t* saturation, uint8_t* lightness)
{
    const int32_t t = std::max({blue, green, red}) + std::min({blue, green, red});
    if (t == 0 || t == 510) {
        *hue = 0, *saturation = 0, *lightness = static_cast<uint8_t>(t / 2);
        return;
    }
    auto stretch = [t](int32_t x) { return t < 255 ? x * 255 / t : (x - t + 255) * 255 / (510 - t); };
    const int32_t sr = stretch(red), sg = stretch(green), sb = stretch(blue);
    *lightness = static_cast<uint8_t>((t + 1) / 2);
    const int32_t m = std::max({sr, sg, sb}), n = std::min({sr, sg, sb});
    int32_t r, g, b, d;
    if (m == n || m == 128 || n == 128) {
        r = 510, g = 0, b = 0, d = 0;
    } else {
        d = 2 * (m - n);
        r = (sr - 128) * 1020 / d + 256;
        g = (sg - 128) * 1020 / d + 256;
        b = (sb - 128) * 1020 / d + 256;
    }
    *saturation = Clamp8((d + 1) / 2);
    int32_t half;
    if (r >= g && r >= b)
        half = b < g ? g * 43 / 255 : 512 - b * 43 / 255;
    else if (g >= b)
        half = b < r ? 170 - r * 42 / 255 : b * 43 / 255 + 170;
    else
        half = r < g ? 342 - g * 43 / 255 : r * 42 / 255 + 342;
    int32_t h = (half + 1) / 2;
    if (h > 255)
        h %= 256;
    *hue = Clamp8(h);
}

void QanZCnvHSL2RGB8(uint8_t hue, uint8_t saturation, uint8_t lightness, uint8_t* blue, uint8_t* green, uint8_t* red)
{
    static constexpr int32_t kStart[7] = {0, 43, 85, 128, 171, 213, 256};
    int32_t k = 0;
    while (k < 5 && hue >= kStart[k + 1])
        ++k;
    const int32_t d = hue - kStart[k], w = kStart[k + 1] - kStart[k];
    const int32_t rise = d * 255 / w, fall = (w - d) * 255 / w;
    static constexpr int32_t kOrder[6][3] = {{2, 1, 0}, {3, 2, 0}, {0, 2, 1}, {0, 3, 2}, {1, 0, 2}, {2, 0, 3}};
    // Per sector: R, G, B as 0 (zero), 1 (rise), 2 (255), 3 (fall).
    const int32_t values[4] = {0, rise, 255, fall};
    const int32_t full[3] = {values[kOrder[k][0]], values[kOrder[k][1]], values[kOrder[k][2]]};
    int32_t out[3];
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t x = 510 * full[c] + (255 - 2 * full[c]) * (255 - saturation);
        const int32_t y = lightness < 128 ? lightness * x * 2 / 255 : x + (130050 - x) * (lightness - 128) * 2 / 255;
        out[c] = Clamp8((y + 255) / 510);
    }
    *red = static_cast<uint8_t>(out[0]), *green = static_cast<uint8_t>(out[1]), *blue = static_cast<uint8_t>(out[2]);
}

// --- Stored map ------------------------------------------------------------------------

void QanZCnvLookupHSVMap8In(const uint8_t* map, uint8_t hue, uint8_t saturation, uint8_t value, uint8_t* first,
                            uint8_t* second)
{
    const int32_t h0 = hue / 8, fh = hue % 8, h1 = hue >= 248 ? 31 : h0 + 1;
    const int32_t s0 = saturation / 16, fs = saturation % 16, s1 = saturation >= 240 ? 15 : s0 + 1;
    const int32_t v0 = value / 16, fv = value % 16, v1 = value >= 240 ? 15 : v0 + 1;
    const int32_t hs[2][2] = {{h0, 8 - fh}, {h1, fh}};
    const int32_t ss[2][2] = {{s0, 16 - fs}, {s1, fs}};
    const int32_t vs[2][2] = {{v0, 16 - fv}, {v1, fv}};
    uint8_t* outputs[2] = {first, second};
    for (int32_t plane = 0; plane < 2; ++plane) {
        if (!outputs[plane])
            continue;
        const uint8_t* base = map + plane * (kQanZHSVMap8Size / 2);
        int32_t sum = 0;
        for (const auto& h : hs)
            for (const auto& s : ss)
                for (const auto& v : vs)
                    sum += base[h[0] + 32 * s[0] + 512 * v[0]] * h[1] * s[1] * v[1];
        *outputs[plane] = static_cast<uint8_t>(sum / 2048);
    }
}

void QanZCnvLookupHSVMap8(uint8_t hue, uint8_t saturation, uint8_t value, uint8_t* first, uint8_t* second)
{
    QanZCnvLookupHSVMap8In(kQanZHSVMap8, hue, saturation, value, first, second);
}
