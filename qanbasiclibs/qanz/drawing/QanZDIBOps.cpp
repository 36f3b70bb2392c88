// Whole-image operations on device-independent bitmaps and the bitmap file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorHSV.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/drawing/QanZDIB.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr uint32_t kAlphaMask = 0x1000000;
constexpr int32_t kFileHeaderBytes = 14;
constexpr int32_t kInfoHeaderBytes = 40;
constexpr int32_t kCoreHeaderBytes = 12;

bool Colour(int32_t bits)
{
    return bits >= 17 && bits <= 47;
}

int32_t PixelBytes(const QanZDIB& image)
{
    return image.GetBitCount() / 8;
}

// Selected bytes 0..3 of a pixel; byte 3 only between two 32-bit images.
void Selection(uint32_t mask, bool alpha, bool out[4])
{
    out[0] = (mask & 0xFF) != 0;
    out[1] = (mask & 0xFF00) != 0;
    out[2] = (mask & 0xFF0000) != 0;
    out[3] = alpha && mask >= kAlphaMask;
}

// The two-image set-up; the destination is created like the source when empty.
int16_t PrepareTwo(QanZDIB* destination, QanZDIB* source, uint32_t mask)
{
    if (!destination || !source || !source->IsValid())
        return QanZDIB::kNoImage;
    if (!Colour(source->GetBitCount()))
        return QanZDIB::kBadDepth;
    if (!destination->IsValid()) {
        const int32_t bits = source->GetBitCount() == 32 && source->GetMask(0) == 0 ? 32 | QanZDIB::kNoBitFields
                                                                                     : source->GetBitCount();
        if (!destination->Create(source->GetWidth(), source->GetHeight(), bits))
            return QanZDIB::kNoMemory;
    }
    if (!Colour(destination->GetBitCount()))
        return QanZDIB::kBadDepth;
    if (mask == 0xFF000000u && (source->GetBitCount() != 32 || destination->GetBitCount() != 32))
        return QanZDIB::kBadDepth;
    if (destination->GetWidth() != source->GetWidth() || destination->GetAbsHeight() != source->GetAbsHeight())
        return QanZDIB::kBadDepth;
    return 0;
}

int16_t CheckOne(QanZDIB* image)
{
    if (!image || !image->IsValid())
        return QanZDIB::kNoImage;
    return Colour(image->GetBitCount()) ? 0 : QanZDIB::kBadDepth;
}

// Per pixel f(out, in) over two prepared images, rows in image order; in is a
// copy of the source row, so destination and source may be one image.
template <class F>
void ForEachPixel(QanZDIB* destination, QanZDIB* source, F f)
{
    const int32_t w = source->GetWidth(), h = source->GetAbsHeight();
    const int32_t sb = PixelBytes(*source), db = PixelBytes(*destination);
    std::vector<uint8_t> row(static_cast<size_t>(source->GetStride()));
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(row.data(), source->GetLine(y), row.size());
        uint8_t* out = destination->GetLine(y);
        for (int32_t x = 0; x < w; ++x)
            f(out + static_cast<size_t>(x) * db, row.data() + static_cast<size_t>(x) * sb);
    }
}

// Byte-wise operation on the selected bytes of two prepared images: f(byte)
// for a selected byte; unselected bytes are copied (copyOthers) or kept. Alpha
// takes part only between two 32-bit images.
template <class F>
void MapSelected(QanZDIB* destination, QanZDIB* source, uint32_t mask, bool copyOthers, F f)
{
    const bool alpha = source->GetBitCount() == 32 && destination->GetBitCount() == 32;
    bool selected[4];
    Selection(mask, alpha, selected);
    ForEachPixel(destination, source, [&](uint8_t* o, const uint8_t* p) {
        for (int32_t k = 0; k < (alpha ? 4 : 3); ++k) {
            if (selected[k])
                o[k] = f(p[k]);
            else if (copyOthers)
                o[k] = p[k];
        }
    });
}

void GammaTable(double gamma, uint8_t table[256])
{
    // i / 255, so that full scale stays full scale.
    for (int32_t i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(std::clamp(std::trunc(std::pow(i / 255.0, gamma) * 255.0), 0.0, 255.0));
}

// Bytes of a 3 x 3 filter from the rows above, at and below (each a row copy).
template <class F>
int16_t Filter3x3(QanZDIB* destination, QanZDIB* source, uint32_t mask, F f)
{
    const int32_t w = source->GetWidth(), h = source->GetAbsHeight();
    const int32_t sb = PixelBytes(*source), db = PixelBytes(*destination);
    bool selected[4];
    Selection(mask, false, selected);
    const size_t stride = static_cast<size_t>(source->GetStride());
    std::vector<uint8_t> rows(3 * stride);
    uint8_t* ring[3] = {rows.data(), rows.data() + stride, rows.data() + 2 * stride};
    std::memcpy(ring[1], source->GetLine(0), stride);
    std::memcpy(ring[0], ring[1], stride);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(ring[2], y + 1 < h ? source->GetLine(y + 1) : ring[1], stride);
        uint8_t* out = destination->GetLine(y);
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* o = out + static_cast<size_t>(x) * db;
            const uint8_t* c = ring[1] + static_cast<size_t>(x) * sb;
            for (int32_t k = 0; k < 3; ++k) {
                if (x == 0 || x == w - 1 || !selected[k]) {
                    o[k] = c[k];
                    continue;
                }
                const auto at = [&](int32_t dy, int32_t dx) -> int32_t {
                    return ring[1 + dy][static_cast<size_t>(x + dx) * sb + k];
                };
                o[k] = static_cast<uint8_t>(f(at));
            }
        }
        std::swap(ring[0], ring[1]);
        std::swap(ring[1], ring[2]);
    }
    return 0;
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

int64_t PackedRow(int32_t bits, int64_t w)
{
    switch (bits) {
    case 1:
        return (w + 7) / 8;
    case 4:
        return (w + 1) / 2;
    case 8:
        return w;
    case 16:
        return 2 * w;
    case 24:
        return 3 * w;
    case 32:
        return 4 * w;
    case 48:
        return 6 * w;
    default:
        return -1;
    }
}

// RLE8 (bits 8) or RLE4 (bits 4) codes into a bottom-up image; false for codes
// that end early or leave the image.
bool DecodeRLE(QanZDIB* image, const uint8_t* p, size_t n, int32_t bits)
{
    const int32_t w = image->GetWidth(), h = image->GetAbsHeight();
    for (int32_t y = 0; y < h; ++y)
        std::memset(image->GetLine(y), 0, static_cast<size_t>(image->GetStride()));
    int32_t x = 0, row = 0; // row 0 is the bottom
    const auto put = [&](uint8_t v) {
        if (x < w && row < h) {
            uint8_t* line = image->GetLine(h - 1 - row);
            if (bits == 8)
                line[x] = v;
            else
                line[x / 2] = static_cast<uint8_t>((x & 1) ? (line[x / 2] & 0xF0) | (v & 15) : (line[x / 2] & 15) | (v << 4));
        }
        ++x;
    };
    size_t i = 0;
    while (i + 1 < n) {
        const uint8_t count = p[i], code = p[i + 1];
        i += 2;
        if (count > 0) {
            for (int32_t k = 0; k < count; ++k)
                put(bits == 8 ? code : ((k & 1) ? code & 15 : code >> 4));
        } else if (code == 0) {
            x = 0;
            ++row;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            if (i + 1 >= n)
                return false;
            x += p[i];
            row += p[i + 1];
            i += 2;
        } else {
            const size_t bytes = bits == 8 ? code : (code + 1u) / 2;
            if (i + bytes > n)
                return false;
            for (int32_t k = 0; k < code; ++k)
                put(bits == 8 ? p[i + k] : ((k & 1) ? p[i + k / 2] & 15 : p[i + k / 2] >> 4));
            i += (bytes + 1) & ~size_t{1};
        }
        if (row > h)
            return false;
    }
    return true;
}

} // namespace

void QanZDIB::GetRotatedSize(int32_t width, int32_t height, int32_t angle, int32_t* outWidth, int32_t* outHeight)
{
    const double radians = (angle & 0xFFFF) * M_PI / 32768.0;
    const int64_t s = static_cast<int64_t>(std::trunc(std::sin(radians) * 32768));
    const int64_t c = static_cast<int64_t>(std::trunc(std::cos(radians) * 32768));
    // Exact halves (Q15) of the sides, so that odd sides keep their size at angle 0.
    const int64_t hw = int64_t{width} * 16384, hh = int64_t{height} * 16384;
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int32_t corner = 0; corner < 4; ++corner) {
        const int64_t x = (corner & 1) ? hw : -hw, y = (corner & 2) ? hh : -hh;
        const int64_t rx = (x * c - y * s) / 32768, ry = (x * s + y * c) / 32768;
        minX = std::min(minX, rx);
        maxX = std::max(maxX, rx);
        minY = std::min(minY, ry);
        maxY = std::max(maxY, ry);
    }
    if (outWidth)
        *outWidth = static_cast<int32_t>(std::llabs(maxX - minX + 16383) / 32768);
    if (outHeight)
        *outHeight = static_cast<int32_t>(std::llabs(maxY - minY + 16383) / 32768);
}

int16_t QanZDIB::Rotate(QanZDIB* destination, QanZDIB* source, const uint8_t background[4], int32_t angle)
{
    if (!destination || !source || !source->IsValid() || !background)
        return kNoImage;
    const int32_t sbits = source->GetBitCount();
    if (sbits >= 48)
        return kBadDepth;
    if (!destination->IsValid()) {
        if (sbits < 5)
            return kBadDepth;
        int32_t w, h;
        GetRotatedSize(source->GetWidth(), source->GetAbsHeight(), angle, &w, &h);
        if (!destination->Create(w, h, sbits))
            return kNoMemory;
        if (sbits == 8) {
            for (int32_t i = 0; i < source->GetColorCount(); ++i) {
                uint32_t entry;
                if (source->GetPaletteEntry(i, &entry))
                    destination->SetPaletteEntry(i, entry);
            }
        }
    }
    const int32_t dbits = destination->GetBitCount();
    if (dbits != 8 && dbits != 16 && dbits != 24 && dbits != 32)
        return kBadDepth;
    const double radians = (angle & 0xFFFF) * M_PI / 32768.0;
    const int64_t s = static_cast<int64_t>(std::trunc(std::sin(radians) * 32768));
    const int64_t c = static_cast<int64_t>(std::trunc(std::cos(radians) * 32768));
    const int64_t sw = source->GetWidth(), sh = source->GetAbsHeight();
    const int64_t dw = destination->GetWidth(), dh = destination->GetAbsHeight();
    const int64_t w2 = dw / 2, h2 = dh / 2;
    const int32_t db = dbits / 8;
    const bool paletted = sbits == 1 || sbits == 4 || sbits == 8 || sbits == 16;
    for (int64_t y = 0; y < dh; ++y) {
        uint8_t* out = destination->GetLine(static_cast<int32_t>(y));
        for (int64_t x = 0; x < dw; ++x) {
            uint8_t* o = out + x * db;
            const int64_t sx = (sw * 16384 + c * (x - w2) - s * (y - h2)) / 32768;
            const int64_t sy = (sh * 16384 + s * (x - w2) + c * (y - h2)) / 32768;
            uint8_t* p = sx >= 0 && sy >= 0 && sx < sw && sy < sh
                             ? source->GetPixelAddress(static_cast<int32_t>(sx), static_cast<int32_t>(sy))
                             : nullptr;
            if (!p) {
                switch (dbits) {
                case 8:
                    o[0] = background[3];
                    break;
                case 16:
                    Put16(o, background[0] * 256u + background[1]);
                    break;
                case 24:
                    std::memcpy(o, background, 3);
                    break;
                default:
                    std::memcpy(o, background, 4);
                    break;
                }
                continue;
            }
            if (dbits <= 16) {
                std::memcpy(o, p, static_cast<size_t>(db));
            } else if (paletted) {
                uint32_t colour = 0;
                source->GetPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy), &colour);
                for (int32_t k = 0; k < 3; ++k)
                    o[k] = static_cast<uint8_t>(colour >> (8 * k));
            } else if (sbits == 24 || sbits == 32) {
                std::memcpy(o, p, dbits == 32 && sbits == 32 ? 4 : 3);
            }
        }
    }
    return 0;
}

int16_t QanZDIB::ApplyGamma(QanZDIB* destination, QanZDIB* source, double gamma0, double gamma1, double gamma2)
{
    if (const int16_t status = PrepareTwo(destination, source, 0xFFFFFF); status != 0)
        return status;
    uint8_t tables[3][256];
    GammaTable(gamma0, tables[0]);
    GammaTable(gamma1, tables[1]);
    GammaTable(gamma2, tables[2]);
    ForEachPixel(destination, source, [&](uint8_t* o, const uint8_t* p) {
        for (int32_t k = 0; k < 3; ++k)
            o[k] = tables[k][p[k]];
    });
    return 0;
}

int16_t QanZDIB::ApplyGamma(QanZDIB* image, double gamma0, double gamma1, double gamma2)
{
    return ApplyGamma(image, image, gamma0, gamma1, gamma2);
}

int16_t QanZDIB::ApplyGammaMasked(QanZDIB* destination, QanZDIB* source, double gamma, uint32_t mask)
{
    if (const int16_t status = PrepareTwo(destination, source, mask); status != 0)
        return status;
    uint8_t table[256];
    GammaTable(gamma, table);
    MapSelected(destination, source, mask, true, [&](uint8_t v) { return table[v]; });
    return 0;
}

int16_t QanZDIB::ApplyGammaMasked(QanZDIB* image, double gamma, uint32_t mask)
{
    return ApplyGammaMasked(image, image, gamma, mask);
}

int16_t QanZDIB::ApplyGammaHSV(QanZDIB* destination, QanZDIB* source, double gammaH, double gammaS, double gammaV)
{
    if (const int16_t status = PrepareTwo(destination, source, 0xFFFFFF); status != 0)
        return status;
    uint8_t tables[3][256];
    GammaTable(gammaH, tables[0]);
    GammaTable(gammaS, tables[1]);
    GammaTable(gammaV, tables[2]);
    const bool alpha = source->GetBitCount() == 32 && destination->GetBitCount() == 32;
    ForEachPixel(destination, source, [&](uint8_t* o, const uint8_t* p) {
        uint8_t h, s, v;
        QanZCnvRGB2HSV8(p[0], p[1], p[2], &h, &s, &v);
        QanZColorHSV::HSV2RGB8(tables[0][h], tables[1][s], tables[2][v], &o[0], &o[1], &o[2]);
        if (alpha)
            o[3] = p[3];
    });
    return 0;
}

int16_t QanZDIB::ApplyGammaHSV(QanZDIB* image, double gammaH, double gammaS, double gammaV)
{
    return ApplyGammaHSV(image, image, gammaH, gammaS, gammaV);
}

int16_t QanZDIB::ApplyGammaHSVMasked(QanZDIB* destination, QanZDIB* source, double gamma, uint32_t mask)
{
    return ApplyGammaHSV(destination, source, (mask & 0xFF) ? gamma : 1.0, (mask & 0xFF00) ? gamma : 1.0,
                         (mask & 0xFF0000) ? gamma : 1.0);
}

int16_t QanZDIB::ApplyGammaHSVMasked(QanZDIB* image, double gamma, uint32_t mask)
{
    return ApplyGammaHSVMasked(image, image, gamma, mask);
}

int16_t QanZDIB::Blur3x3(QanZDIB* destination, QanZDIB* source, uint32_t mask)
{
    if (mask == 0)
        return 0;
    if (const int16_t status = PrepareTwo(destination, source, mask); status != 0)
        return status;
    return Filter3x3(destination, source, mask, [](auto at) {
        int32_t sum = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                sum += at(dy, dx);
        return sum / 9;
    });
}

int16_t QanZDIB::Blur3x3(QanZDIB* image, uint32_t mask)
{
    return Blur3x3(image, image, mask);
}

int16_t QanZDIB::Sharpen3x3(QanZDIB* destination, QanZDIB* source, uint32_t mask)
{
    if (mask == 0)
        return 0;
    if (const int16_t status = PrepareTwo(destination, source, mask); status != 0)
        return status;
    return Filter3x3(destination, source, mask, [](auto at) {
        return std::clamp(5 * at(0, 0) - at(0, -1) - at(0, 1) - at(-1, 0) - at(1, 0), 0, 255);
    });
}

int16_t QanZDIB::Sharpen3x3(QanZDIB* image, uint32_t mask)
{
    return Sharpen3x3(image, image, mask);
}

int16_t QanZDIB::Relief3x3(QanZDIB* image, uint32_t mask)
{
    if (mask == 0)
        return 0;
    if (const int16_t status = PrepareTwo(image, image, mask); status != 0)
        return status;
    return Filter3x3(image, image, mask, [](auto at) {
        const int32_t d = at(-1, -1) + at(-1, 0) + at(0, -1) - 3 * at(0, 0);
        return d < -127 ? 0 : d > 128 ? 255 : d + 127;
    });
}

int16_t QanZDIB::Invert(QanZDIB* destination, QanZDIB* source, uint32_t mask)
{
    if (mask == 0)
        return 0;
    if (const int16_t status = PrepareTwo(destination, source, mask); status != 0)
        return status;
    MapSelected(destination, source, mask, true, [](uint8_t v) { return static_cast<uint8_t>(255 - v); });
    return 0;
}

int16_t QanZDIB::Invert(QanZDIB* image, uint32_t mask)
{
    return Invert(image, image, mask);
}

int16_t QanZDIB::CopyChannels(QanZDIB* destination, QanZDIB* source, uint32_t mask)
{
    if (mask == 0)
        return 0;
    if (const int16_t status = PrepareTwo(destination, source, mask); status != 0)
        return status;
    MapSelected(destination, source, mask, false, [](uint8_t v) { return v; });
    return 0;
}

int16_t QanZDIB::Fill(QanZDIB* image, const uint8_t colour[4], uint32_t mask)
{
    if (mask == 0)
        return 0;
    if (!image || !image->IsValid())
        return kNoImage;
    return FillRect(image, QanZRect(0, 0, image->GetWidth(), image->GetAbsHeight()), colour, mask);
}

int16_t QanZDIB::FillRect(QanZDIB* image, const QanZRect& rect, const uint8_t colour[4], uint32_t mask)
{
    if (mask == 0)
        return 0;
    if (const int16_t status = CheckOne(image); status != 0)
        return status;
    const bool alpha = image->GetBitCount() == 32;
    if (mask == 0xFF000000u && !alpha)
        return 0;
    if (!colour)
        return kNoImage;
    bool selected[4];
    Selection(mask, alpha, selected);
    const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
    const int32_t r = std::min(rect.right, image->GetWidth()), b = std::min(rect.bottom, image->GetAbsHeight());
    const int32_t bytes = PixelBytes(*image);
    for (int32_t y = t; y < b; ++y) {
        uint8_t* row = image->GetLine(y);
        for (int32_t x = l; x < r; ++x)
            for (int32_t k = 0; k < 4; ++k)
                if (selected[k])
                    row[static_cast<size_t>(x) * bytes + k] = colour[k];
    }
    return 0;
}

int16_t QanZDIB::MirrorHorizontal(QanZDIB* image)
{
    if (!image || !image->IsValid())
        return kNoImage;
    const int32_t bits = image->GetBitCount();
    if (bits < 5 || bits > 47)
        return kBadDepth;
    const size_t bytes = bits == 8 ? 1 : bits == 16 ? 2 : bits == 24 ? 3 : 4;
    const int32_t w = image->GetWidth();
    uint8_t swap[4];
    for (int32_t y = 0; y < image->GetAbsHeight(); ++y) {
        uint8_t* row = image->GetLine(y);
        for (int32_t x = 0; x < w / 2; ++x) {
            uint8_t* a = row + x * bytes;
            uint8_t* b = row + (w - 1 - x) * bytes;
            std::memcpy(swap, a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, swap, bytes);
        }
    }
    return 0;
}

int16_t QanZDIB::FlipVertical(QanZDIB* image)
{
    if (!image || !image->IsValid())
        return kNoImage;
    const int32_t bits = image->GetBitCount();
    if (bits < 5 || bits > 47)
        return kBadDepth;
    const int32_t h = image->GetAbsHeight();
    const size_t stride = static_cast<size_t>(image->GetStride());
    std::vector<uint8_t> swap(stride);
    for (int32_t y = 0; y < h / 2; ++y) {
        uint8_t* a = image->GetLine(y);
        uint8_t* b = image->GetLine(h - 1 - y);
        std::memcpy(swap.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, swap.data(), stride);
    }
    return 0;
}

int16_t QanZDIB::ApplyTables(QanZDIB* image, const uint8_t* table0, const uint8_t* table1, const uint8_t* table2)
{
    if (const int16_t status = CheckOne(image); status != 0)
        return status;
    const uint8_t* tables[3] = {table0, table1, table2};
    ForEachPixel(image, image, [&](uint8_t* o, const uint8_t* p) {
        for (int32_t k = 0; k < 3; ++k)
            if (tables[k])
                o[k] = tables[k][p[k]];
    });
    return 0;
}

int16_t QanZDIB::ApplyTableMasked(QanZDIB* image, const uint8_t* table, uint32_t mask)
{
    if (const int16_t status = CheckOne(image); status != 0)
        return status;
    if (!table)
        return 0;
    bool selected[4];
    Selection(mask, image->GetBitCount() == 32, selected);
    ForEachPixel(image, image, [&](uint8_t* o, const uint8_t* p) {
        for (int32_t k = 0; k < 4; ++k)
            if (selected[k])
                o[k] = table[p[k]];
    });
    return 0;
}

void QanZDIB::SwapHeaderByteOrder(platform::BitmapInfoHeader* header)
{
    if (!header)
        return;
    // Little-endian bytes <-> host values, one field at a time.
    uint8_t raw[kInfoHeaderBytes];
    std::memcpy(raw, header, sizeof raw);
    platform::BitmapInfoHeader h;
    h.biSize = Le32(raw);
    h.biWidth = static_cast<int32_t>(Le32(raw + 4));
    h.biHeight = static_cast<int32_t>(Le32(raw + 8));
    h.biPlanes = Le16(raw + 12);
    h.biBitCount = Le16(raw + 14);
    h.biCompression = Le32(raw + 16);
    h.biSizeImage = Le32(raw + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(Le32(raw + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(Le32(raw + 28));
    h.biClrUsed = Le32(raw + 32);
    h.biClrImportant = Le32(raw + 36);
    *header = h;
}

int16_t QanZDIB::ReadBMP(QanZDIB* image, QanZStorage* storage)
{
    if (!image || !storage)
        return kNoImage;
    const int32_t size = storage->GetSize();
    if (size < 1)
        return kBadFile;
    std::vector<uint8_t> file;
    try {
        file.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (const int16_t status = storage->Seek(0, 1); status != 0)
        return status;
    int32_t got = size;
    if (const int16_t status = storage->Read(file.data(), &got); status != 0 || got != size)
        return status != 0 ? status : kBadFile;
    const int64_t n = size;
    if (n < kFileHeaderBytes + 4 || file[0] != 'B' || file[1] != 'M')
        return kBadFile;
    const int64_t offset = Le32(&file[10]);
    const uint32_t headerSize = Le32(&file[14]);
    int64_t width, height;
    int32_t bits;
    uint32_t compression = 0, coloursUsed = 0;
    int64_t paletteAt, entryBytes;
    uint32_t fields[3] = {0, 0, 0};
    if (headerSize >= kInfoHeaderBytes) {
        // Info headers and their longer successors share the first 40 bytes.
        if (kFileHeaderBytes + int64_t{headerSize} > n || kFileHeaderBytes + kInfoHeaderBytes > n)
            return kBadFile;
        platform::BitmapInfoHeader h;
        std::memcpy(&h, &file[kFileHeaderBytes], kInfoHeaderBytes);
        SwapHeaderByteOrder(&h);
        width = h.biWidth;
        height = h.biHeight;
        bits = h.biBitCount;
        compression = h.biCompression;
        coloursUsed = h.biClrUsed == 0xFFFFFF ? 0 : h.biClrUsed;
        paletteAt = kFileHeaderBytes + int64_t{headerSize};
        entryBytes = 4;
        if ((bits == 16 || bits == 32) && compression == 3) {
            // The masks follow a 40-byte header; longer headers hold them inside.
            const int64_t at = headerSize == kInfoHeaderBytes ? paletteAt : kFileHeaderBytes + kInfoHeaderBytes;
            if (at + 12 > n)
                return kBadFile;
            for (int32_t i = 0; i < 3; ++i)
                fields[i] = Le32(&file[static_cast<size_t>(at + 4 * i)]);
            if (headerSize == kInfoHeaderBytes)
                paletteAt += 12;
        }
    } else if (headerSize == kCoreHeaderBytes) {
        if (kFileHeaderBytes + kCoreHeaderBytes > n)
            return kBadFile;
        width = Le16(&file[18]);
        height = Le16(&file[20]);
        bits = Le16(&file[24]);
        paletteAt = kFileHeaderBytes + kCoreHeaderBytes;
        entryBytes = 3;
    } else {
        return kBadFile;
    }
    const int64_t row = PackedRow(bits, width);
    const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (row < 0 || width <= 0 || height == 0 || height < -INT32_MAX || height > INT32_MAX || width > INT32_MAX ||
        (compression != 0 && !rle && !(compression == 3 && (bits == 16 || bits == 32))) || (rle && height < 0))
        return kBadFile;
    const int32_t natural = GetMaxColorCount(bits);
    if (natural < 0 || static_cast<int64_t>(coloursUsed) > natural)
        return kBadFile;
    const int64_t colours = coloursUsed != 0 ? coloursUsed : natural;
    if (paletteAt + colours * entryBytes > n || offset > n)
        return kBadFile;

    const int64_t rows = height < 0 ? -height : height;
    const int64_t padded = (row + 3) / 4 * 4;
    int64_t fileRow = padded;
    if (!rle) {
        if (offset + padded * rows != n && offset + row * rows == n)
            fileRow = row;
        if (offset + (rows - 1) * fileRow + row > n)
            return kBadFile;
    } else if (padded * rows > std::max<int64_t>((n - offset) * 1024, 65536)) {
        // Codes describe the pixels, so an image far larger than its codes is
        // refused rather than allocated.
        return kBadFile;
    }

    int32_t createBits = bits;
    if (bits == 32 && compression != 3)
        createBits = 32 | kNoBitFields;
    if (!image->Create(static_cast<int32_t>(width), static_cast<int32_t>(height), createBits))
        return kNoMemory;
    if (bits == 16 && compression != 3) {
        fields[0] = 0x7C00;
        fields[1] = 0x03E0;
        fields[2] = 0x001F;
    }
    if (fields[0] | fields[1] | fields[2])
        for (int32_t i = 0; i < 3; ++i)
            image->SetMask(i, fields[i]);
    for (int64_t i = 0; i < colours; ++i) {
        const uint8_t* e = &file[static_cast<size_t>(paletteAt + i * entryBytes)];
        image->SetPaletteEntry(static_cast<int32_t>(i), static_cast<uint32_t>(e[0]) | (e[1] << 8) | (e[2] << 16));
    }
    if (rle) {
        if (!DecodeRLE(image, &file[static_cast<size_t>(offset)], static_cast<size_t>(n - offset), bits)) {
            image->Free();
            return kBadDepth;
        }
        return 0;
    }
    // Rows in file order: bottom-up for a positive height.
    for (int64_t i = 0; i < rows; ++i) {
        const int32_t y = static_cast<int32_t>(height < 0 ? i : rows - 1 - i);
        uint8_t* line = image->GetLine(y);
        std::memcpy(line, &file[static_cast<size_t>(offset + i * fileRow)], static_cast<size_t>(row));
        std::memset(line + row, 0, static_cast<size_t>(image->GetStride() - row));
    }
    return 0;
}

int16_t QanZDIB::WriteBMP(QanZDIB* image, QanZStorage* storage)
{
    if (!image || !image->IsValid())
        return kNoImage;
    if (!storage)
        return -1;
    const platform::BitmapInfoHeader& h = *image->GetHeader();
    const int64_t palette = static_cast<int64_t>(image->GetColorCount()) * 4;
    const bool fields = h.biCompression == 3;
    const int64_t masks = fields ? 12 : 0;
    const int64_t pixelsAt = kFileHeaderBytes + kInfoHeaderBytes + std::max(palette, masks);
    const int64_t total = kFileHeaderBytes + kInfoHeaderBytes + masks + palette + image->GetImageSize();
    if (total > INT32_MAX)
        return kBadDepth;
    std::vector<uint8_t> out(static_cast<size_t>(total));
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<uint32_t>(total));
    Put32(p + 10, static_cast<uint32_t>(pixelsAt));
    p += kFileHeaderBytes;
    const uint32_t values32[] = {h.biSize, static_cast<uint32_t>(h.biWidth), static_cast<uint32_t>(h.biHeight)};
    for (int32_t i = 0; i < 3; ++i)
        Put32(p + 4 * i, values32[i]);
    Put16(p + 12, h.biPlanes);
    Put16(p + 14, h.biBitCount);
    const uint32_t rest[] = {h.biCompression, h.biSizeImage, static_cast<uint32_t>(h.biXPelsPerMeter),
                             static_cast<uint32_t>(h.biYPelsPerMeter), h.biClrUsed, h.biClrImportant};
    for (int32_t i = 0; i < 6; ++i)
        Put32(p + 16 + 4 * i, rest[i]);
    p += kInfoHeaderBytes;
    if (fields) {
        for (int32_t i = 0; i < 3; ++i)
            Put32(p + 4 * i, image->GetMask(i));
        p += 12;
    }
    for (int32_t i = 0; i < image->GetColorCount(); ++i) {
        uint32_t entry = 0;
        image->GetPaletteEntry(i, &entry);
        Put32(p, entry);
        p += 4;
    }
    // Stored order: the bitmap's own row order.
    if (image->GetImageSize() > 0)
        std::memcpy(p, image->GetBits(), static_cast<size_t>(image->GetImageSize()));
    int32_t count = static_cast<int32_t>(total);
    return storage->Write(out.data(), &count);
}
