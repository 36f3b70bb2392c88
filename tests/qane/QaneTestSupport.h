#pragma once
// Helpers of the image-server tests: a synthetic source whose pixels are a function
// of their position, whole-area reads into byte vectors, and a progress object that
// cancels after a number of reports. The engine state they need (the TCCB host in a
// temporary folder, the thread service, the prototypes) is set up once for the test
// program by QaneTestEnvironment.cpp.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/server/QanEImageServer.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace qanetest {

// Byte b of the pixel at (x, y).
inline uint8_t PixelByte(int32_t x, int32_t y, int32_t b)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(b) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<uint8_t>(h);
}

// The source coordinate the ring shows at v for a source spanning [lo, hi):
// parity-preserving repetition outside, a source one pixel wide repeating itself.
inline int32_t MirrorParity(int32_t v, int32_t lo, int32_t hi)
{
    if (v < lo)
        return std::min(lo + ((lo - v) & 1), hi - 1);
    if (v >= hi)
        return std::max(hi - 2 + ((v - hi) & 1), lo);
    return v;
}

// A source of rect whose pixel (x, y) holds PixelByte(x, y, 0 .. bpp-1). Counts the
// rows it delivered and records the last opened area.
class TestSource : public QanEImageServer {
public:
    TestSource(QanZRect rect, int32_t pixelFormat = PF_BGR48, int32_t bytesPerPixel = 6)
        : m_Rect(rect), m_Format(pixelFormat), m_Bpp(bytesPerPixel)
    {
    }
    int32_t GetClassID() override { return m_ClassId; }
    QanZRect GetImageRect() override { return m_Rect; }
    int32_t GetPixelFormat() override { return m_Format; }
    int32_t GetBitsPerPixel() override { return m_Bpp * 8; }
    int32_t GetBytesPerPixel() override { return m_Bpp; }
    _QANZPIXEL64 GetPixelMinValue() override { return {0, 0, 0, 0}; }
    _QANZPIXEL64 GetPixelMaxValue() override { return m_Max; }
    int32_t GetBayerPattern() override { return m_Pattern; }
    const int32_t* GetReductionList() override { return m_Reductions ? m_Reductions : QanEImageServer::GetReductionList(); }

    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override
    {
        m_Lock.ExLock(QANZ_HERE);
        if (m_OpenResult != 0) {
            const int16_t r = m_OpenResult;
            m_Lock.ExUnlock();
            return r;
        }
        m_Area = area ? *area : GetValidRect();
        m_Row = m_Area.top;
        ++m_Opens;
        StartProgress(progress, m_Area.bottom - m_Area.top);
        return 0;
    }
    int16_t GetLine(void* row) override
    {
        if (m_Row == m_FailRow)
            return -5;
        if (row) {
            uint8_t* p = static_cast<uint8_t*>(row);
            for (int32_t x = m_Area.left; x < m_Area.right; ++x)
                for (int32_t b = 0; b < m_Bpp; ++b)
                    *p++ = PixelByte(x, m_Row, b);
        }
        ++m_RowsDelivered;
        const int16_t step = StepProgress(m_Row - m_Area.top);
        ++m_Row;
        return step;
    }
    int16_t CloseSequentialRead() override
    {
        EndProgress();
        ++m_Closes;
        m_Lock.ExUnlock();
        return 0;
    }

    QanZRect m_Rect;
    int32_t m_Format;
    int32_t m_Bpp;
    int32_t m_ClassId = 1010;
    int32_t m_Pattern = 0;
    _QANZPIXEL64 m_Max{65535, 65535, 65535, 65535};
    const int32_t* m_Reductions = nullptr;
    int16_t m_OpenResult = 0;
    int32_t m_FailRow = INT32_MIN;
    QanZRect m_Area;
    int32_t m_Row = 0;
    int32_t m_Opens = 0;
    int32_t m_Closes = 0;
    int32_t m_RowsDelivered = 0;
    QanZSemaphoreX m_Lock;
};

// A mosaic (or 48-bit) source whose samples come from f(x, y, channel), with a
// cache key made of keyValue and a maximum of 4000 per channel.
class FunctionSource : public TestSource {
public:
    FunctionSource(QanZRect rect, int32_t format, std::function<uint16_t(int32_t, int32_t, int32_t)> f,
                   int32_t keyValue = 17)
        : TestSource(rect, format, format == PF_BAYER ? 2 : 6), m_F(std::move(f))
    {
        m_Max = {4000, 4000, 4000, 4000};
        QanZCacheManKey key;
        key.AddInt(keyValue);
        SetCacheManKey(&key);
    }
    int16_t GetLine(void* row) override
    {
        if (row) {
            uint16_t* p = static_cast<uint16_t*>(row);
            const int32_t n = m_Bpp / 2;
            for (int32_t x = m_Area.left; x < m_Area.right; ++x)
                for (int32_t c = 0; c < n; ++c)
                    *p++ = m_F(x, m_Row, c);
        }
        ++m_Row;
        ++m_RowsDelivered;
        return 0;
    }
    std::function<uint16_t(int32_t, int32_t, int32_t)> m_F;
};

// The expected bytes of area of a TestSource (bpp bytes per pixel).
inline std::vector<uint8_t> Expected(const QanZRect& area, int32_t bpp)
{
    std::vector<uint8_t> out;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            for (int32_t b = 0; b < bpp; ++b)
                out.push_back(PixelByte(x, y, b));
    return out;
}

// Opens, pulls every row into one vector (rows pre-filled with fill), closes. The
// open's code in *result (0 expected); an empty vector when anything fails.
inline std::vector<uint8_t> ReadAll(QanEImageServer& server, const QanZRect& area, int16_t* result = nullptr,
                                    uint8_t fill = 0xCD, QanZProgress* progress = nullptr)
{
    int16_t r = server.OpenSequentialRead(&area, progress);
    if (result)
        *result = r;
    if (r != 0)
        return {};
    const int32_t bpp = server.GetBytesPerPixel();
    const size_t rowBytes = static_cast<size_t>(area.right - area.left) * bpp;
    std::vector<uint8_t> out(rowBytes * static_cast<size_t>(area.bottom - area.top), fill);
    for (int32_t y = 0; y < area.bottom - area.top; ++y) {
        r = server.GetLine(out.data() + rowBytes * y);
        if (r != 0) {
            if (result)
                *result = r;
            server.CloseSequentialRead();
            return {};
        }
    }
    r = server.CloseSequentialRead();
    if (result)
        *result = r;
    return out;
}

// Answers "cancel" from its (count + 1)-th question on; worker threads may ask.
class CancelAfter : public QanZProgress {
public:
    explicit CancelAfter(int32_t count) : m_Count(count) {}
    bool IsCancelled() override { return m_Asked.fetch_add(1) + 1 > m_Count; }
    int32_t m_Count;
    std::atomic<int32_t> m_Asked{0};
};

// Region processing on for the scope.
struct RegionsOn {
    RegionsOn() { QanE::SetRegionEnabled(true); }
    ~RegionsOn() { QanE::SetRegionEnabled(false); }
};

// Cancels at once.
class CancelNow : public QanZProgress {
public:
    bool IsCancelled() override { return true; }
};

} // namespace qanetest
