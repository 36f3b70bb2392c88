// Resampling of TCCBs through a 3 x 3 matrix (affine in 16.16 steps, or
// projective with a division per pixel) or a lens-distortion model: each output
// pixel is mapped back into the source and sampled by nearest neighbour or
// bilinear interpolation. Output rows are cut into bands of whole output block
// rows, so that workers never share a block; every pixel depends on the source
// only, so the result is the same whatever the number of workers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/drawing/QanZDrawPixels.h"
#include "qanbasiclibs/qanz/math/QanZDistortionCnv.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/tccb/QanZBilinear.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

namespace {

constexpr double kTolerance = 1e-10;
constexpr int64_t kHalf = 32768;

void Report(const char* function, const char* message)
{
    QanZDebug::Assert(0, __FILE__, __LINE__, message, false, 0, nullptr, function);
}

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A 16.16 value of a real, truncated towards zero; values beyond reach (and NaN)
// become positions far outside any image.
int64_t Fixed(double v)
{
    const double f = v * 65536.0;
    if (!(f > -4.0e18 && f < 4.0e18))
        return f > 0 ? INT64_MAX / 4 : INT64_MIN / 4;
    return static_cast<int64_t>(f);
}

// n(v) of the affine coefficients: floor(v + 0.5), saturated.
int64_t RoundFixed(double v)
{
    const double f = std::floor(v * 65536.0 + 0.5);
    if (!(f > -4.0e18 && f < 4.0e18))
        return f > 0 ? INT64_MAX / 4 : INT64_MIN / 4;
    return static_cast<int64_t>(f);
}

// Whether a rectangle lies where 16.16 positions reach.
bool InFixedRange(const QanZRect& r)
{
    constexpr int32_t lo = -QanZTccbTools::kFixedRange - 1;
    constexpr int32_t hi = QanZTccbTools::kFixedRange + 1;
    return r.left >= lo && r.top >= lo && r.right <= hi && r.bottom <= hi;
}

// --- Source reads ------------------------------------------------------------------------

// Reads source pixels through the blocks a band of rows touches, each locked
// for reading once and kept until the band is done (up to a bound, beyond which
// the least recently used goes), so that neither samples straddling block
// edges nor rows that wander across block rows lock blocks per pixel; workers
// on other bands then rarely meet on the container's locks. Positions without a
// block of their own read the fill block.
class SourceCache {
public:
    explicit SourceCache(QanZTccb* source)
        : m_pTccb(source),
          m_Bytes(source->GetPixelSize()),
          m_BlockWidth(source->GetBlockWidth()),
          m_BlockHeight(source->GetBlockHeight())
    {
        m_Slots.reserve(kSlots);
    }
    ~SourceCache()
    {
        for (Slot& slot : m_Slots)
            if (slot.lock.m_Block >= 0)
                m_pTccb->UnlockBlock(&slot.lock, false);
    }
    SourceCache(const SourceCache&) = delete;
    SourceCache& operator=(const SourceCache&) = delete;

    int32_t Bytes() const { return m_Bytes; }

    // The pixel at (x, y); null when its block cannot be locked.
    const uint8_t* At(int32_t x, int32_t y)
    {
        const Slot* slot = Find(x, y);
        return slot ? slot->data + ((y - slot->top) * m_BlockWidth + (x - slot->left)) * m_Bytes : nullptr;
    }

    // The first of the four pixels (c, d) to (c + 1, d + 1) when all four lie in
    // the block of the sample before (the others follow at +bytes, +stride and
    // +stride + bytes); else null.
    const uint8_t* Near(int32_t c, int32_t d) const
    {
        if (c < m_NearLeft || c >= m_NearRight || d < m_NearTop || d >= m_NearBottom)
            return nullptr;
        return m_pNear + (static_cast<ptrdiff_t>(d - m_NearTop) * m_BlockWidth + (c - m_NearLeft)) * m_Bytes;
    }
    ptrdiff_t Stride() const { return static_cast<ptrdiff_t>(m_BlockWidth) * m_Bytes; }

    // The four pixels (c, d) to (c + 1, d + 1): false when a block cannot be locked.
    bool Quad(int32_t c, int32_t d, const uint8_t* p[4])
    {
        if (const uint8_t* p00 = Near(c, d); p00 || (Find(c, d) && (p00 = Near(c, d)))) {
            p[0] = p00;
            p[1] = p00 + m_Bytes;
            p[2] = p00 + Stride();
            p[3] = p[2] + m_Bytes;
            return true;
        }
        p[0] = At(c, d);
        p[1] = At(c + 1, d);
        p[2] = At(c, d + 1);
        p[3] = At(c + 1, d + 1);
        return p[0] && p[1] && p[2] && p[3];
    }

private:
    struct Slot {
        int64_t left = 0;
        int64_t top = 0;
        uint64_t key = 0;
        uint64_t used = 0;
        const uint8_t* data = nullptr;
        QanZTccbPixelBlock lock;
    };
    // Blocks held at most: a band of rows of a large image touches a few
    // hundred.
    static constexpr size_t kSlots = 1024;

    static int32_t FloorDiv(int32_t v, int32_t d) { return v >= 0 ? v / d : -((-(int64_t{v}) + d - 1) / d); }
    static uint64_t Key(int32_t column, int32_t row)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(column);
    }

    const Slot* Find(int32_t x, int32_t y)
    {
        const Slot* last = m_pLast;
        if (last && x >= last->left && y >= last->top && x < last->left + m_BlockWidth &&
            y < last->top + m_BlockHeight)
            return last;
        m_pLast = FindSlot(x, y);
        if (m_pLast) {
            // Quads whose first pixel lies in the last row or column of the block
            // reach into the next one: they take the slow path.
            m_pNear = m_pLast->data;
            m_NearLeft = static_cast<int32_t>(std::max<int64_t>(m_pLast->left, INT32_MIN));
            m_NearTop = static_cast<int32_t>(std::max<int64_t>(m_pLast->top, INT32_MIN));
            m_NearRight = static_cast<int32_t>(std::min<int64_t>(m_pLast->left + m_BlockWidth - 1, INT32_MAX));
            m_NearBottom = static_cast<int32_t>(std::min<int64_t>(m_pLast->top + m_BlockHeight - 1, INT32_MAX));
            if (m_NearLeft != m_pLast->left || m_NearTop != m_pLast->top)
                m_NearRight = m_NearLeft; // a block at the edge of the plane: no fast path
        }
        return m_pLast;
    }

    Slot* FindSlot(int32_t x, int32_t y)
    {
        const int32_t column = FloorDiv(x, m_BlockWidth);
        const int32_t row = FloorDiv(y, m_BlockHeight);
        const uint64_t key = Key(column, row);
        if (auto it = m_Index.find(key); it != m_Index.end()) {
            Slot& slot = m_Slots[it->second];
            slot.used = ++m_Clock;
            return &slot;
        }
        size_t index = m_Slots.size();
        if (index < kSlots) {
            m_Slots.emplace_back();
        } else {
            index = 0;
            for (size_t i = 1; i < m_Slots.size(); ++i)
                if (m_Slots[i].used < m_Slots[index].used)
                    index = i;
            Slot& old = m_Slots[index];
            m_Index.erase(old.key);
            if (old.lock.m_Block >= 0)
                m_pTccb->UnlockBlock(&old.lock, false);
        }
        Slot& slot = m_Slots[index];
        slot.data = nullptr;
        if (m_pTccb->LockBlockRead(&slot.lock, column, row) != 0) {
            // An empty slot at the end goes again; one taken over stays free.
            if (index + 1 == m_Slots.size())
                m_Slots.pop_back();
            return nullptr;
        }
        slot.data = slot.lock.m_pData;
        slot.key = key;
        slot.left = static_cast<int64_t>(column) * m_BlockWidth;
        slot.top = static_cast<int64_t>(row) * m_BlockHeight;
        slot.used = ++m_Clock;
        m_Index[key] = index;
        return &slot;
    }

    QanZTccb* m_pTccb;
    int32_t m_Bytes;
    int32_t m_BlockWidth;
    int32_t m_BlockHeight;
    uint64_t m_Clock = 0;
    std::vector<Slot> m_Slots;
    std::unordered_map<uint64_t, size_t> m_Index;
    const Slot* m_pLast = nullptr;
    // The fast path's block: origin and the bounds of first quad pixels.
    const uint8_t* m_pNear = nullptr;
    int32_t m_NearLeft = 0;
    int32_t m_NearTop = 0;
    int32_t m_NearRight = 0;
    int32_t m_NearBottom = 0;
};

// --- Samplers -------------------------------------------------------------------------

struct NearestSampler {
    void operator()(SourceCache& cache, int64_t x, int64_t y, uint8_t* out) const
    {
        const uint8_t* p = cache.At(Clamp32(x >> 16), Clamp32(y >> 16));
        if (p)
            std::memcpy(out, p, static_cast<size_t>(cache.Bytes()));
        else
            std::memset(out, 0, static_cast<size_t>(cache.Bytes()));
    }
};

template <void (*Blend)(const uint8_t* const[4], uint32_t, uint32_t, uint8_t*)>
struct BilinearSampler {
    void operator()(SourceCache& cache, int64_t x64, int64_t y64, uint8_t* out) const
    {
        const int32_t x = Clamp32(x64), y = Clamp32(y64);
        const uint32_t fx = static_cast<uint32_t>(x & 0xFFFF) >> 8, fy = static_cast<uint32_t>(y & 0xFFFF) >> 8;
        const uint8_t* p[4];
        if (const uint8_t* p00 = cache.Near(x >> 16, y >> 16)) {
            const ptrdiff_t bytes = cache.Bytes(), stride = cache.Stride();
            const uint8_t* const q[4] = {p00, p00 + bytes, p00 + stride, p00 + stride + bytes};
            Blend(q, fx, fy, out);
            return;
        }
        if (!cache.Quad(x >> 16, y >> 16, p)) {
            std::memset(out, 0, static_cast<size_t>(cache.Bytes()));
            return;
        }
        Blend(p, fx, fy, out);
    }
};

using BilinearRGBASampler = BilinearSampler<qanzbilinear::RGBA>;
using BilinearBGRSampler = BilinearSampler<qanzbilinear::BGR>;

// --- Source positions of a row ------------------------------------------------------------

// Affine: 16.16 steps (A, D) per pixel from the row start.
struct AffineRows {
    int64_t a, b, c, d, e, f;
    int64_t bias; // one half for nearest neighbour

    template <class Sampler>
    void Row(const Sampler& sample, SourceCache& access, int32_t left, int32_t width, int32_t i, uint8_t* out,
             int32_t bytes, std::vector<_QANZPOINT>&) const
    {
        int64_t x = a * left + b * i + c + bias;
        int64_t y = d * left + e * i + f + bias;
        for (int32_t j = 0; j < width; ++j, out += bytes) {
            sample(access, x, y, out);
            x += a;
            y += d;
        }
    }
};

// Projective: one division per pixel.
struct ProjectiveRows {
    double m[9];
    int64_t bias;

    template <class Sampler>
    void Row(const Sampler& sample, SourceCache& access, int32_t left, int32_t width, int32_t i, uint8_t* out,
             int32_t bytes, std::vector<_QANZPOINT>&) const
    {
        for (int32_t j = 0; j < width; ++j, out += bytes) {
            const double px = static_cast<double>(left) + j;
            const double py = i;
            const double w = px * m[2] + py * m[5] + m[8];
            const double x = (px * m[0] + py * m[3] + m[6]) / w;
            const double y = (px * m[1] + py * m[4] + m[7]) / w;
            sample(access, Fixed(x) + bias, Fixed(y) + bias, out);
        }
    }
};

// Distortion: the converter's 16.16 positions of the whole row.
struct DistortionRows {
    const QanZDistortionCnv* converter;

    template <class Sampler>
    void Row(const Sampler& sample, SourceCache& access, int32_t left, int32_t width, int32_t i, uint8_t* out,
             int32_t bytes, std::vector<_QANZPOINT>& points) const
    {
        converter->CnvLineI(points.data(), left, i, width, nullptr);
        for (int32_t j = 0; j < width; ++j, out += bytes)
            sample(access, points[static_cast<size_t>(j)].x, points[static_cast<size_t>(j)].y, out);
    }
};

// The rows top .. bottom - 1 of the output rectangle: 0 or the first code.
template <class Rows, class Sampler>
int16_t Band(const Rows& rows, const Sampler& sample, QanZTccb* source, QanZTccb* target, const QanZRect& out,
             int32_t top, int32_t bottom, const char* function)
{
    const int32_t bytes = target->GetPixelSize();
    const int32_t width = out.right - out.left;
    const QanZRect band(out.left, top, out.right, bottom);
    QanZTccbPixelsIO writer;
    int16_t result = writer.Open(target, 1, true, &band);
    if (result != 0) {
        Report(function, "書き込みを開始できません。");
        return result;
    }
    QanZBufferINT8U row;
    std::vector<_QANZPOINT> points(std::is_same_v<Rows, DistortionRows> ? static_cast<size_t>(width) : 0);
    if (!row.Alloc(static_cast<int32_t>(static_cast<int64_t>(width) * bytes), true)) {
        Report(function, "行バッファを確保できません。");
        writer.Close();
        return -1;
    }
    SourceCache access(source);
    for (int32_t i = top; i < bottom; ++i) {
        rows.Row(sample, access, out.left, width, i, row.m_Data, bytes, points);
        result = writer.WriteRun(row.m_Data);
        if (result != 0) {
            Report(function, "書き込みに失敗しました。");
            break;
        }
    }
    writer.Close();
    return result;
}

// Band, with the source cache's tables out of memory reported as a failure.
template <class Rows, class Sampler>
int16_t GuardedBand(const Rows& rows, const Sampler& sample, QanZTccb* source, QanZTccb* target, const QanZRect& out,
                    int32_t top, int32_t bottom, const char* function)
{
    try {
        return Band(rows, sample, source, target, out, top, bottom, function);
    } catch (const std::bad_alloc&) {
        Report(function, "メモリが足りません。");
        return -1;
    }
}

template <class Rows, class Sampler>
int16_t Transform(QanZTccbTools::TccbHolder* result, QanZTccb* source, const QanZRect& out, const Rows& rows,
                  const Sampler& sample, int32_t workers, const char* function)
{
    QanZTccb* target = source->DupCct();
    if (!target) {
        Report(function, "結果の TCCB を作成できません。");
        return -1;
    }
    result->Set(target, sizeof *target);
    if (out.IsEmpty())
        return GuardedBand(rows, sample, source, target, out, out.top, out.bottom, function);

    // Bands of whole output block rows.
    const int32_t blockHeight = target->GetBlockHeight();
    const int64_t firstRow = target->GetBlockRow(out.top);
    const int64_t lastRow = target->GetBlockRow(out.bottom - 1);
    const int64_t bands = lastRow - firstRow + 1;
    int64_t n = workers > 0 ? workers : QanYGetProcessorCount();
    n = std::clamp<int64_t>(n, 1, bands);
    if (n == 1)
        return GuardedBand(rows, sample, source, target, out, out.top, out.bottom, function);

    std::vector<int16_t> codes(static_cast<size_t>(bands), 0);
    std::atomic<int64_t> next{0};
    auto work = [&]() {
        for (int64_t k = next.fetch_add(1); k < bands; k = next.fetch_add(1)) {
            const int64_t top = std::max<int64_t>(out.top, (firstRow + k) * blockHeight);
            const int64_t bottom = std::min<int64_t>(out.bottom, (firstRow + k + 1) * blockHeight);
            codes[static_cast<size_t>(k)] = GuardedBand(rows, sample, source, target, out, static_cast<int32_t>(top),
                                                        static_cast<int32_t>(bottom), function);
        }
    };
    std::vector<std::thread> threads;
    try {
        for (int64_t t = 1; t < n; ++t)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked: the others take more bands.
    }
    work();
    for (std::thread& t : threads)
        t.join();
    for (int16_t code : codes)
        if (code != 0)
            return code;
    return 0;
}

// The source's image rectangle mapped through the inverse, cut to clip: 0, or
// -1 for a singular matrix or a rectangle the positions cannot reach.
int16_t MatrixOutputRect(QanZTccb* source, const QanZMatrix3& matrix, const QanZRect* clip, const char* function,
                         QanZRect* out)
{
    QanZRect s;
    source->GetImageRect(&s);
    if (!InFixedRange(s)) {
        Report(function, "元画像が 16.16 固定小数点の範囲を超えています。");
        return -1;
    }
    QanZMatrix3 inverse;
    if (matrix.Inverse(&inverse) != 0) {
        Report(function, "逆行列がありません。");
        return -1;
    }
    const double xs[4] = {static_cast<double>(s.left), static_cast<double>(s.right), static_cast<double>(s.right),
                          static_cast<double>(s.left)};
    const double ys[4] = {static_cast<double>(s.top), static_cast<double>(s.top), static_cast<double>(s.bottom),
                          static_cast<double>(s.bottom)};
    _QANZVECTOR2 corners[4];
    for (int32_t k = 0; k < 4; ++k) {
        const double w = xs[k] * inverse.E(2) + ys[k] * inverse.E(5) + inverse.E(8);
        corners[k].x = (xs[k] * inverse.E(0) + ys[k] * inverse.E(3) + inverse.E(6)) / w;
        corners[k].y = (xs[k] * inverse.E(1) + ys[k] * inverse.E(4) + inverse.E(7)) / w;
        if (!std::isfinite(corners[k].x) || !std::isfinite(corners[k].y)) {
            Report(function, "出力範囲を求められません。");
            return -1;
        }
    }
    QanZRectW bounds;
    QanZDebug::Verify(QanZGetPolygonBoundRect(&bounds, corners, 4), __FILE__, __LINE__, false);
    auto clampd = [](double v) { return std::clamp(v, -2147483648.0, 2147483647.0); };
    QanZRect r(static_cast<int32_t>(clampd(std::floor(bounds.left + kTolerance))),
               static_cast<int32_t>(clampd(std::floor(bounds.top + kTolerance))),
               static_cast<int32_t>(clampd(std::ceil(bounds.right - kTolerance))),
               static_cast<int32_t>(clampd(std::ceil(bounds.bottom - kTolerance))));
    if (clip && !QanZRect::Intersect(&r, r, *clip))
        r = QanZRect();
    if (r.IsEmpty())
        r = QanZRect();
    if (!InFixedRange(r)) {
        Report(function, "出力範囲が 16.16 固定小数点の範囲を超えています。");
        return -1;
    }
    *out = r;
    return 0;
}

template <class Sampler>
int16_t MatrixTransform(QanZTccbTools::TccbHolder* result, QanZTccb* source, const QanZMatrix3& matrix,
                        const QanZRect* clip, bool projective, int32_t workers, const Sampler& sample, bool nearest,
                        const char* function)
{
    if (!result || !source)
        return -1;
    QanZRect out;
    const int16_t code = MatrixOutputRect(source, matrix, clip, function, &out);
    if (code != 0)
        return code;
    const int64_t bias = nearest ? kHalf : 0;
    if (projective) {
        ProjectiveRows rows{{}, bias};
        for (int32_t k = 0; k < 9; ++k)
            rows.m[k] = matrix.E(k);
        return Transform(result, source, out, rows, sample, workers, function);
    }
    if (RoundFixed(matrix.E(2)) != 0 || RoundFixed(matrix.E(5)) != 0 || RoundFixed(matrix.E(8)) != 65536)
        Report(function, "アフィン変換ではない行列です。");
    const AffineRows rows{RoundFixed(matrix.E(0)), RoundFixed(matrix.E(3)), RoundFixed(matrix.E(6)),
                          RoundFixed(matrix.E(1)), RoundFixed(matrix.E(4)), RoundFixed(matrix.E(7)), bias};
    return Transform(result, source, out, rows, sample, workers, function);
}

} // namespace

int16_t QanZTccbTools::AffinTransformTccb(TccbHolder* result, QanZTccb* source, const QanZMatrix3& matrix,
                                          const QanZRect* clip, bool projective, int32_t workers)
{
    if (!source)
        return -1;
    switch (source->GetPixelSize()) {
    case 4:
        return AffinTransformTccbBilinearRGBA(result, source, matrix, clip, projective, workers);
    case 6:
        return AffinTransformTccbBilinearBGR(result, source, matrix, clip, projective, workers);
    default:
        return AffinTransformTccbNearestNeighbor(result, source, matrix, clip, projective, workers);
    }
}

int16_t QanZTccbTools::AffinTransformTccbNearestNeighbor(TccbHolder* result, QanZTccb* source,
                                                         const QanZMatrix3& matrix, const QanZRect* clip,
                                                         bool projective, int32_t workers)
{
    if (!source)
        return -1;
    return MatrixTransform(result, source, matrix, clip, projective, workers, NearestSampler{},
                           true, "AffinTransformTccbNearestNeighbor");
}

int16_t QanZTccbTools::AffinTransformTccbBilinearRGBA(TccbHolder* result, QanZTccb* source,
                                                      const QanZMatrix3& matrix, const QanZRect* clip,
                                                      bool projective, int32_t workers)
{
    if (!source || source->GetPixelSize() != 4)
        return -1;
    return MatrixTransform(result, source, matrix, clip, projective, workers, BilinearRGBASampler{}, false,
                           "AffinTransformTccbBilinearRGBA");
}

int16_t QanZTccbTools::AffinTransformTccbBilinearBGR(TccbHolder* result, QanZTccb* source, const QanZMatrix3& matrix,
                                                     const QanZRect* clip, bool projective, int32_t workers)
{
    if (!source || source->GetPixelSize() != 6)
        return -1;
    return MatrixTransform(result, source, matrix, clip, projective, workers, BilinearBGRSampler{}, false,
                           "AffinTransformTccbBilinearBGR");
}

int16_t QanZTccbTools::DistortionTransformTccb(TccbHolder* result, QanZTccb* source,
                                               const QanZDistortionCnv& converter, const QanZRect* clip,
                                               int32_t workers)
{
    if (!source || source->GetPixelSize() != 4)
        return -1;
    return DistortionTransformTccbBilinearRGBA(result, source, converter, clip, workers);
}

int16_t QanZTccbTools::DistortionTransformTccbBilinearRGBA(TccbHolder* result, QanZTccb* source,
                                                           const QanZDistortionCnv& converter, const QanZRect* clip,
                                                           int32_t workers)
{
    const char* function = "DistortionTransformTccbBilinearRGBA";
    if (!result || !source || source->GetPixelSize() != 4)
        return -1;
    QanZRect out;
    source->GetImageRect(&out);
    if (clip && !QanZRect::Intersect(&out, out, *clip))
        out = QanZRect();
    if (out.IsEmpty())
        out = QanZRect();
    if (!InFixedRange(out)) {
        Report(function, "出力範囲が 16.16 固定小数点の範囲を超えています。");
        return -1;
    }
    return Transform(result, source, out, DistortionRows{&converter}, BilinearRGBASampler{}, workers, function);
}
