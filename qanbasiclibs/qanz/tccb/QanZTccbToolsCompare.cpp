// Tools that treat TCCB pixels as colours: comparison with difference
// statistics, overlay by alpha, a per-byte channel mixer, and the exchange of
// pixels with packed RGB rows and 32-bit bitmaps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/drawing/QanZDIB.h"
#include "qanbasiclibs/qanz/drawing/QanZDrawPixels.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

namespace {

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

QanZRect MovedTo(const QanZRect& r, const QanZPoint* position)
{
    if (!position)
        return r;
    return QanZRect(position->x, position->y, Clamp32(int64_t{position->x} + r.right - r.left),
                    Clamp32(int64_t{position->y} + r.bottom - r.top));
}

// A run buffer of one run of an opened pixel IO.
bool RunBuffer(QanZBufferINT8U& buffer, const QanZTccbPixelsIO& io)
{
    const int64_t bytes = static_cast<int64_t>(io.GetRunLength()) * io.GetPixelBytes();
    return bytes > 0 && bytes <= INT32_MAX && buffer.Alloc(static_cast<int32_t>(bytes), true);
}

uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint16_t Word(const uint8_t* p, int32_t i)
{
    uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
}

void SetWord(uint8_t* p, int32_t i, uint32_t v)
{
    const auto w = static_cast<uint16_t>(v);
    std::memcpy(p + 2 * i, &w, 2);
}

} // namespace

int16_t QanZTccbTools::CompareTccb(QanZTccb* a, QanZTccb* b, int32_t* compared, int32_t* equal, double* rms,
                                   int32_t maxDifference[4], QanZRect* differenceRect, const QanZRect* area,
                                   const QanZPoint* position)
{
    if (!a || !b || a->GetPixelSize() != b->GetPixelSize())
        return -1;
    QanZRect areaA;
    if (area)
        areaA = *area;
    else
        a->GetImageRect(&areaA);
    const QanZRect areaB = MovedTo(areaA, position);
    if (areaA.IsEmpty() || areaB.IsEmpty())
        return -1;
    QanZTccbPixelsIO readerA, readerB;
    int16_t code = readerA.Open(a, 1, false, &areaA);
    if (code == 0)
        code = readerB.Open(b, 1, false, &areaB);
    QanZBufferINT8U runA, runB;
    if (code == 0 && (!RunBuffer(runA, readerA) || !RunBuffer(runB, readerB)))
        code = -1;
    if (code != 0)
        return code;

    double sum = 0.0;
    int32_t maximum[4] = {0, 0, 0, 0};
    QanZRect rect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    int64_t visited = 0, same = 0;
    const int32_t bytes = a->GetPixelSize();
    const int32_t width = areaA.right - areaA.left;
    for (int32_t y = areaA.top; y < areaA.bottom && code == 0; ++y) {
        code = readerA.ReadRun(runA.m_Data);
        if (code == 0)
            code = readerB.ReadRun(runB.m_Data);
        if (code != 0)
            break;
        if (bytes != 4 && bytes != 8) {
            code = -1;
            break;
        }
        for (int32_t i = 0; i < width; ++i) {
            const uint8_t* pa = runA.m_Data + static_cast<int64_t>(i) * bytes;
            const uint8_t* pb = runB.m_Data + static_cast<int64_t>(i) * bytes;
            ++visited;
            int32_t d[4];
            for (int32_t k = 0; k < 4; ++k)
                d[k] = bytes == 4 ? pa[k] - pb[k] : Word(pa, k) - Word(pb, k);
            if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0) {
                ++same;
                continue;
            }
            for (int32_t k = 0; k < 4; ++k) {
                sum += static_cast<double>(d[k]) * d[k];
                maximum[k] = std::max(maximum[k], std::abs(d[k]));
            }
            const int32_t x = areaA.left + i;
            rect.left = std::min(rect.left, x);
            rect.top = std::min(rect.top, y);
            rect.right = std::max(rect.right, x);
            rect.bottom = std::max(rect.bottom, y);
        }
    }
    readerB.Close();
    readerA.Close();
    if (code != 0)
        return code;
    if (compared)
        *compared = Clamp32(visited);
    if (equal)
        *equal = Clamp32(same);
    if (rms)
        *rms = visited > same ? std::sqrt(sum / static_cast<double>(visited - same)) : 0.0;
    if (maxDifference)
        std::copy(maximum, maximum + 4, maxDifference);
    if (differenceRect)
        *differenceRect = visited == same ? QanZRect()
                                          : QanZRect(rect.left, rect.top, Clamp32(int64_t{rect.right} + 1),
                                                     Clamp32(int64_t{rect.bottom} + 1));
    return 0;
}

int16_t QanZTccbTools::OverlayTccb(QanZTccb* destination, QanZTccb* overlay, const QanZRect* rect, bool compose,
                                   const QanZPoint* position)
{
    if (!destination || !overlay)
        return -1;
    QanZRect from;
    if (rect)
        from = *rect;
    else
        overlay->GetImageRect(&from);
    const QanZRect to = MovedTo(from, position);
    const int32_t pd = destination->GetPixelSize(), po = overlay->GetPixelSize();
    if (!((pd == 4 && po == 4) || (pd == 6 && po == 8) || (pd == 8 && po == 8)))
        return -2;
    QanZTccbPixelsIO readerD, readerO, writer;
    QanZBufferINT8U runD, runO;
    if (readerD.Open(destination, 1, false, &to) != 0 || readerO.Open(overlay, 1, false, &from) != 0 ||
        writer.Open(destination, 1, true, &to) != 0 || !RunBuffer(runD, readerD) || !RunBuffer(runO, readerO))
        return -1;
    int16_t code = 0;
    const int32_t width = to.right - to.left;
    for (int32_t y = to.top; y < to.bottom && code == 0; ++y) {
        code = readerD.ReadRun(runD.m_Data);
        if (code == 0)
            code = readerO.ReadRun(runO.m_Data);
        if (code != 0)
            break;
        for (int32_t i = 0; i < width; ++i) {
            uint8_t* d = runD.m_Data + static_cast<int64_t>(i) * pd;
            const uint8_t* o = runO.m_Data + static_cast<int64_t>(i) * po;
            if (pd == 4) {
                const uint32_t u = o[3], w = d[3];
                if (u == 0)
                    continue;
                if (u == 255 || w == 0) {
                    std::memcpy(d, o, 4);
                } else if (compose) {
                    uint32_t dv, ov;
                    std::memcpy(&dv, d, 4);
                    std::memcpy(&ov, o, 4);
                    const uint32_t r = QanZComposePixel32(dv, ov);
                    std::memcpy(d, &r, 4);
                } else {
                    for (int32_t k = 0; k < 3; ++k)
                        d[k] = static_cast<uint8_t>((o[k] * u + d[k] * w) / (u + w));
                    d[3] = static_cast<uint8_t>(std::max(u, w));
                }
            } else if (pd == 6) {
                const uint32_t w = Word(o, 3);
                if (w == 0)
                    continue;
                for (int32_t k = 0; k < 3; ++k)
                    SetWord(d, k,
                            w == 65535 ? Word(o, k) : (uint64_t{w} * Word(o, k) + uint64_t{65535 - w} * Word(d, k)) / 65535);
            } else {
                const uint32_t u = Word(o, 3);
                if (u == 0)
                    continue;
                if (u == 65535 || Word(d, 3) == 0) {
                    std::memcpy(d, o, 8);
                } else {
                    const uint64_t r = QanZComposePixel64(Load64(d), Load64(o));
                    std::memcpy(d, &r, 8);
                }
            }
        }
        code = writer.WriteRun(runD.m_Data);
    }
    writer.Close();
    readerO.Close();
    readerD.Close();
    return code;
}

int16_t QanZTccbTools::MixChannels(QanZTccb* tccb, const QanZRect& rect, int32_t b0, int32_t b1, int32_t b2,
                                   int32_t b3, QanZTccb* second, const QanZRect* secondRect, bool alphaMultiply)
{
    if (!tccb || tccb->GetPixelSize() != 4)
        return -1;
    const int32_t selectors[4] = {b0, b1, b2, b3};
    for (int32_t s : selectors)
        if (s >= kMixSecond0 && s <= kMixSecondInverse0 + 3 && !second)
            return -1;
    if (second && second->GetPixelSize() != 4)
        return -1;
    QanZRect other = rect;
    if (secondRect && secondRect->right - secondRect->left == rect.right - rect.left &&
        secondRect->bottom - secondRect->top == rect.bottom - rect.top)
        other = *secondRect;
    QanZTccbPixelsIO reader, readerSecond, writer;
    QanZBufferINT8U run, runSecond;
    if (reader.Open(tccb, 1, false, &rect) != 0 || writer.Open(tccb, 1, true, &rect) != 0 || !RunBuffer(run, reader))
        return -1;
    if (second && (readerSecond.Open(second, 1, false, &other) != 0 || !RunBuffer(runSecond, readerSecond)))
        return -1;
    int16_t code = 0;
    const int32_t width = rect.right - rect.left;
    for (int32_t y = rect.top; y < rect.bottom && code == 0; ++y) {
        code = reader.ReadRun(run.m_Data);
        if (code == 0 && second)
            code = readerSecond.ReadRun(runSecond.m_Data);
        if (code != 0)
            break;
        for (int32_t i = 0; i < width; ++i) {
            uint8_t* p = run.m_Data + static_cast<int64_t>(i) * 4;
            const uint8_t* q = second ? runSecond.m_Data + static_cast<int64_t>(i) * 4 : nullptr;
            uint8_t out[4];
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t s = selectors[k];
                if (s == kMixSame)
                    out[k] = p[k];
                else if (s >= kMixByte0 && s <= kMixByte0 + 3)
                    out[k] = p[s - kMixByte0];
                else if (s >= kMixInverse0 && s <= kMixInverse0 + 3)
                    out[k] = static_cast<uint8_t>(255 - p[s - kMixInverse0]);
                else if (s >= kMixSecond0 && s <= kMixSecond0 + 3)
                    out[k] = q[s - kMixSecond0];
                else if (s >= kMixSecondInverse0 && s <= kMixSecondInverse0 + 3)
                    out[k] = static_cast<uint8_t>(255 - q[s - kMixSecondInverse0]);
                else if (s == kMixMaxGreenRed)
                    out[k] = std::max(p[1], p[2]);
                else
                    out[k] = static_cast<uint8_t>(s & 0xFF);
            }
            if (alphaMultiply) {
                if (b3 >= 0 && b3 <= 255)
                    out[3] = static_cast<uint8_t>(p[3] * b3 / 255);
                else if (b3 == kMixSecond0 + 3)
                    out[3] = static_cast<uint8_t>(p[3] * q[3] / 255);
            }
            std::memcpy(p, out, 4);
        }
        code = writer.WriteRun(run.m_Data);
    }
    writer.Close();
    readerSecond.Close();
    reader.Close();
    return code;
}

int16_t QanZTccbTools::ImportPackedRGB(QanZTccb* tccb, QanZBufferINT8U* buffer, int32_t width, int32_t height)
{
    if (!tccb || !buffer || !buffer->m_Data || width <= 0 || height <= 0)
        return -1;
    const int32_t bytes = tccb->GetPixelSize();
    if (bytes != 4 && bytes != 8)
        return -1;
    const int32_t in = bytes == 4 ? 3 : 6;
    if (static_cast<int64_t>(width) * height * in > buffer->GetValidCount() ||
        static_cast<int64_t>(width) * bytes > INT32_MAX)
        return -1;
    QanZBufferINT8U row;
    if (!row.Alloc(width * bytes, true))
        return -1;
    QanZTccbSequential* writer =
        tccb->OpenSequential(QanZRect(0, 0, width, height), true, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
    if (!writer)
        return kErrTccbNoReader;
    int16_t code = 0;
    const uint8_t* src = buffer->m_Data;
    for (int32_t y = 0; y < height && code == 0; ++y) {
        for (int32_t x = 0; x < width; ++x, src += in) {
            uint8_t* p = row.m_Data + static_cast<int64_t>(x) * bytes;
            if (bytes == 4) {
                p[0] = src[2];
                p[1] = src[1];
                p[2] = src[0];
                p[3] = 255;
            } else {
                SetWord(p, 0, Word(src, 2));
                SetWord(p, 1, Word(src, 1));
                SetWord(p, 2, Word(src, 0));
                SetWord(p, 3, 65535);
            }
        }
        code = writer->WriteLine(row.m_Data);
    }
    const int16_t closed = tccb->CloseSequential(writer);
    return code != 0 ? code : closed;
}

int16_t QanZTccbTools::ExportToSurface(QanZTccb* tccb, QanZDIB* dib, const QanZRect* rect, const uint8_t* background,
                                       int32_t alphaMode)
{
    if (!tccb || !dib)
        return -1;
    QanZRect r;
    if (rect)
        r = *rect;
    else
        tccb->GetImageRect(&r);
    const int32_t bytes = tccb->GetPixelSize();
    if (bytes != 4 && bytes != 6)
        return kErrTccbPixelSize;
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t* back = background ? background : white;
    if (r.IsEmpty() || !dib->Create(r.right - r.left, -(r.bottom - r.top), 32 | QanZDIB::kNoBitFields))
        return -1;
    const int32_t width = r.right - r.left;
    if (bytes == 4) {
        QanZTccbSequential* reader =
            tccb->OpenSequential(r, false, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
        if (!reader)
            return kErrTccbNoReader;
        for (int32_t y = 0; y < r.bottom - r.top; ++y) {
            const uint8_t* line = reader->ReadLine();
            if (!line)
                break;
            for (int32_t x = 0; x < width; ++x, line += 4) {
                uint8_t out[4];
                const uint8_t a = line[3];
                if (alphaMode == 2) {
                    if (a == 255) {
                        std::memcpy(out, line, 4);
                    } else if (a == 0) {
                        std::memset(out, 0, 4);
                    } else {
                        for (int32_t k = 0; k < 3; ++k)
                            out[k] = static_cast<uint8_t>(line[k] * a / 255);
                        out[3] = a;
                    }
                } else if (alphaMode == 1) {
                    std::memcpy(out, line, 4);
                } else {
                    // The fourth byte of an opaque bitmap is reserved: 0.
                    std::memcpy(out, a == 0 ? back : line, 3);
                    out[3] = 0;
                }
                dib->SetPixelRaw(x, y, out);
            }
        }
        tccb->CloseSequential(reader);
        return 0;
    }
    QanZTccbPixelsIO reader;
    int16_t code = reader.Open(tccb, 1, false, &r);
    QanZBufferINT8U run;
    if (code == 0 && !RunBuffer(run, reader))
        code = -1;
    for (int32_t y = 0; y < r.bottom - r.top && code == 0; ++y) {
        code = reader.ReadRun(run.m_Data);
        if (code != 0)
            break;
        uint8_t* line = dib->GetLine(y);
        const uint8_t* p = run.m_Data;
        for (int32_t x = 0; x < width; ++x, p += 6, line += 4) {
            line[0] = p[1];
            line[1] = p[3];
            line[2] = p[5];
            line[3] = 255;
        }
    }
    reader.Close();
    return code;
}

int16_t QanZTccbTools::ExportToSurfaceEx(QanZTccb* tccb, QanZDIB* dib, const QanZRect* rect,
                                         const uint8_t* background, bool flag)
{
    return flag ? ExportToSurface(tccb, dib, rect, background, 1) : 0;
}
