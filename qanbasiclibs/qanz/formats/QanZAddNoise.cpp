#include "qanbasiclibs/qanz/formats/QanZAddNoise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZFilterObject.h"

namespace {

constexpr int32_t kCacheCapacity = 8;
constexpr double kSmoothSigma = 0.7;

QanZCacheMan<QanZAddNoise::Pattern>& PatternCache()
{
    static QanZCacheMan<QanZAddNoise::Pattern> cache;
    return cache;
}

// Serialises seeding, the draws and the unit pattern.
std::mutex& AddNoiseLock()
{
    static std::mutex lock;
    return lock;
}

// The draws: a linear congruential generator with results 0..32767.
thread_local uint32_t t_State = 0;
// The second deviate of a Box-Muller pair, kept for the next call.
bool g_Held = false;
double g_HeldValue = 0.0;

void Seed(int32_t seed)
{
    t_State = static_cast<uint32_t>(seed);
    // A pair left over from an earlier build would shift this one's sequence.
    g_Held = false;
}

int32_t Draw()
{
    t_State = t_State * 214013u + 2531011u;
    return static_cast<int32_t>((t_State >> 16) & 0x7FFF);
}

int16_t Clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

bool IsEmpty(const QanZCacheManKey& key)
{
    return key.m_Low.m_State == 0 && key.m_High.m_State == 0;
}

int32_t Mask(int32_t size)
{
    return size >= 2 && (size & (size - 1)) == 0 ? size - 1 : 0;
}

// The source's cells into a destination of the same size, row by row.
bool CopyRows(QanZAddNoise::Pattern* destination, QanZAddNoise::Pattern* source)
{
    if (destination->Alloc(source->GetHeight(), source->GetWidth(), false) != 0)
        return false;
    for (int32_t y = 0; y < source->GetHeight(); ++y)
        std::memcpy(destination->GetRow(y), source->GetRow(y), sizeof(int16_t) * static_cast<size_t>(source->GetWidth()));
    return true;
}

} // namespace

double QanZAddNoise::NextDeviate()
{
    double z;
    if (g_Held) {
        z = g_HeldValue;
        g_Held = false;
    } else {
        const double u = std::max(Draw() / 32767.0, 1e-10);
        const double r = std::sqrt(-2.0 * std::log(u));
        const double theta = 2.0 * M_PI * Draw() / 32767.0;
        z = r * std::cos(theta);
        g_HeldValue = r * std::sin(theta);
        g_Held = true;
    }
    return std::max(z, -0.2) - 0.391043;
}

bool QanZAddNoise::FindPattern(const QanZCacheManKey& key, QanZObjContainer<Pattern>* holder)
{
    if (IsEmpty(key) || !holder)
        return false;
    QanZCacheMan<Pattern>& cache = PatternCache();
    cache.SetMaxCount(kCacheCapacity);
    return cache.Get(key, holder, nullptr, false, true, nullptr) == 0 && holder->Get() != nullptr;
}

void QanZAddNoise::CopyPattern(Pattern* destination, Pattern* source)
{
    if (destination != source && CopyRows(destination, source))
        destination->m_CacheKey.Assign(source->m_CacheKey);
}

void QanZAddNoise::StorePattern(const QanZCacheManKey& key, Pattern* pattern)
{
    pattern->m_CacheKey.Assign(key);
    if (IsEmpty(key))
        return;
    auto* copy = new (std::nothrow) Pattern;
    if (!copy)
        return;
    CopyPattern(copy, pattern);
    if (copy->GetHeight() != pattern->GetHeight()) {
        delete copy;
        return;
    }
    QanZObjContainer<Pattern> holder;
    holder.Set(copy, sizeof(Pattern));
    QanZCacheMan<Pattern>& cache = PatternCache();
    cache.SetMaxCount(kCacheCapacity);
    cache.Set(key, holder);
}

namespace {

// A cached pattern copied into the destination: true when there was one.
bool FromCache(const QanZCacheManKey& key, QanZAddNoise::Pattern* destination)
{
    QanZObjContainer<QanZAddNoise::Pattern> holder;
    if (!QanZAddNoise::FindPattern(key, &holder))
        return false;
    QanZObjContainerLock lock = holder.GetLockedObj(false);
    auto* cached = lock.Get<QanZAddNoise::Pattern>();
    if (!cached || cached->GetHeight() < 1 || !CopyRows(destination, cached))
        return false;
    destination->m_CacheKey.Assign(key);
    return true;
}

} // namespace

int16_t QanZAddNoise::SetParam(int32_t mode, double level, double fineness, const uint16_t maxima[3], int32_t seed,
                               int32_t reduction)
{
    if (mode == m_Mode && level == m_Level && fineness == m_Fineness && maxima[0] == m_Maxima[0] &&
        maxima[1] == m_Maxima[1] && maxima[2] == m_Maxima[2] && seed == m_Seed && reduction == m_Reduction)
        return 0;
    m_Mode = mode;
    m_Level = level;
    m_Fineness = fineness;
    std::copy(maxima, maxima + 3, m_Maxima);
    m_LargestMax = std::max({maxima[0], maxima[1], maxima[2]});
    m_TableTop = maxima[1];
    m_Seed = seed;
    m_Reduction = reduction;
    const int16_t result = MakePattern();
    return result != 0 ? result : MakeLevelTable();
}

int16_t QanZAddNoise::MakePattern()
{
    m_Pattern.Alloc(0, 0, false);
    m_PatternWidth = m_PatternHeight = 0;
    m_WidthMask = m_HeightMask = 0;
    int16_t result;
    switch (m_Mode) {
    case 0:
    case 3:
        result = MakeNoise(&m_Pattern, kFullSize, kFullSize);
        break;
    case 1:
    case 2:
        result = MakeGrain(4.0 * m_Fineness + 1.0, m_Reduction);
        break;
    default:
        return -1;
    }
    if (result != 0)
        return result;
    m_PatternWidth = m_Pattern.GetWidth();
    m_PatternHeight = m_Pattern.GetHeight();
    m_WidthMask = Mask(m_PatternWidth);
    m_HeightMask = Mask(m_PatternHeight);
    return 0;
}

int16_t QanZAddNoise::MakeLevelTable()
{
    const int32_t n = m_TableTop;
    if (!m_Table.Alloc(n + 1, true))
        return -1;
    int16_t* table = m_Table.GetData();
    const double spread = static_cast<double>(n) * n / 16.0;
    for (int32_t i = 0; i <= n; ++i) {
        const double d = i - n / 2.0;
        const double w = spread > 0.0 ? 1024.0 * std::exp(-d * d / spread) : 1024.0;
        table[i] = Clamp16(static_cast<int64_t>(std::floor(w + 0.5)));
    }
    return 0;
}

int16_t QanZAddNoise::MakeNoise(Pattern* destination, int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return -1;
    const int32_t unitWidth = std::max(width, kFullSize), unitHeight = std::max(height, kFullSize);
    QanZCacheManKey unitKey;
    for (int32_t v : {m_Seed, unitWidth, unitHeight, 1, 0, 5, 0})
        unitKey.AddInt(v);
    QanZCacheManKey patternKey;
    patternKey.Assign(unitKey);
    patternKey.AddInt(width);
    patternKey.AddInt(height);
    patternKey.AddDouble(m_Level);
    for (int32_t v : {m_LargestMax, m_TableTop, 1, 0})
        patternKey.AddInt(v);
    if (FromCache(patternKey, destination))
        return 0;
    if (destination->Alloc(height, width, false) != 0)
        return -1;
    {
        std::lock_guard<std::mutex> guard(AddNoiseLock());
        Seed(m_Seed);
        for (int i = 0; i < 5; ++i)
            Draw();
        if (!FromCache(unitKey, &m_Unit)) {
            if (m_Unit.Alloc(unitHeight, unitWidth, false) != 0)
                return -1;
            for (int32_t y = 0; y < unitHeight; ++y) {
                int16_t* row = m_Unit.GetRow(y);
                for (int32_t x = 0; x < unitWidth; ++x)
                    row[x] = Clamp16(static_cast<int64_t>(std::floor(4096.0 * NextDeviate() + 0.5)));
            }
            StorePattern(unitKey, &m_Unit);
        }
    }
    const int64_t amplitude =
        std::clamp<int64_t>(static_cast<int64_t>(std::floor(m_Level * 0.5 * m_LargestMax + 0.5)), 0, 65535);
    for (int32_t y = 0; y < height; ++y) {
        const int16_t* unit = m_Unit.GetRow(y);
        int16_t* row = destination->GetRow(y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = Clamp16(amplitude * unit[x] / 4096);
    }
    StorePattern(patternKey, destination);
    return 0;
}

int16_t QanZAddNoise::SmoothPattern(Pattern* pattern, int32_t width, int32_t height, double sigma)
{
    if (width < 1 || height < 1 || pattern->GetWidth() < width || pattern->GetHeight() < height)
        return -1;
    QanZCacheManKey key;
    if (!IsEmpty(pattern->m_CacheKey)) {
        key.Assign(pattern->m_CacheKey);
        key.AddInt(width);
        key.AddInt(height);
        key.AddDouble(sigma);
        key.AddInt(2);
        key.AddInt(0);
        if (FromCache(key, pattern))
            return 0;
    }
    QanZFilterObject1D filter;
    if (QanZFilterObject1D::SetGaussian(&filter, sigma, 0, 0.005, M_E, false) != 0 || filter.GetLength() < 3)
        return -1;
    const int32_t reach = filter.GetLength() / 2;
    const int32_t* taps = filter.GetTaps() + filter.m_nCenter;
    const int64_t divisor = filter.m_nDiv;
    // Tiled in both directions: neighbours wrap around.
    auto wrap = [](int32_t i, int32_t n) { return ((i % n) + n) % n; };
    std::vector<int32_t> rows(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const int16_t* in = pattern->GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            int64_t sum = static_cast<int64_t>(in[x]) * taps[0];
            for (int32_t k = 1; k <= reach; ++k)
                sum += (static_cast<int64_t>(in[wrap(x - k, width)]) + in[wrap(x + k, width)]) * taps[k];
            rows[static_cast<size_t>(y) * width + x] = static_cast<int32_t>((sum + divisor / 2) / divisor);
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        int16_t* out = pattern->GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            int64_t sum = static_cast<int64_t>(rows[static_cast<size_t>(y) * width + x]) * taps[0];
            for (int32_t k = 1; k <= reach; ++k)
                sum += (static_cast<int64_t>(rows[static_cast<size_t>(wrap(y - k, height)) * width + x]) +
                        rows[static_cast<size_t>(wrap(y + k, height)) * width + x]) *
                       taps[k];
            out[x] = Clamp16((sum + divisor / 2) / divisor);
        }
    }
    StorePattern(key, pattern);
    return 0;
}

int16_t QanZAddNoise::EnlargePattern(Pattern* destination, int32_t width, int32_t height, Pattern* source,
                                     int32_t sourceWidth, int32_t sourceHeight)
{
    if (width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1 || source->GetWidth() < sourceWidth ||
        source->GetHeight() < sourceHeight)
        return -1;
    QanZCacheManKey key;
    if (!IsEmpty(source->m_CacheKey)) {
        key.Assign(source->m_CacheKey);
        for (int32_t v : {width, height, sourceWidth, sourceHeight, 3, 0})
            key.AddInt(v);
        if (FromCache(key, destination))
            return 0;
    }
    if (destination->Alloc(height, width, false) != 0)
        return -1;
    const int64_t W = width, H = height, w = sourceWidth, h = sourceHeight;
    for (int64_t n = 0; n < H; ++n) {
        const int64_t sy = n * h / H, sy1 = (sy + 1) % h;
        const int64_t y0 = H * sy / h, y1 = H * (sy + 1) / h;
        const int16_t* r0 = source->GetRow(static_cast<int32_t>(sy));
        const int16_t* r1 = source->GetRow(static_cast<int32_t>(sy1));
        int16_t* out = destination->GetRow(static_cast<int32_t>(n));
        for (int64_t i = 0; i < W; ++i) {
            const int64_t sx = i * w / W, sx1 = (sx + 1) % w;
            const int64_t x0 = W * sx / w, x1 = W * (sx + 1) / w;
            const int64_t top = (i - x0) * r0[sx1] + (x1 - i) * r0[sx];
            const int64_t bottom = (i - x0) * r1[sx1] + (x1 - i) * r1[sx];
            out[i] = Clamp16(((y1 - n) * top + (n - y0) * bottom) / ((x1 - x0) * (y1 - y0)));
        }
    }
    StorePattern(key, destination);
    return 0;
}

int16_t QanZAddNoise::ReducePattern(Pattern* destination, int32_t width, int32_t height, Pattern* source,
                                    int32_t factor)
{
    if (width < 1 || height < 1 || factor < 1 || source->GetWidth() < 1 || source->GetHeight() < 1)
        return -1;
    QanZCacheManKey key;
    if (!IsEmpty(source->m_CacheKey)) {
        key.Assign(source->m_CacheKey);
        for (int32_t v : {width, height, factor, 4, 0})
            key.AddInt(v);
        if (FromCache(key, destination))
            return 0;
    }
    if (destination->Alloc(height, width, false) != 0)
        return -1;
    const int32_t sw = source->GetWidth(), sh = source->GetHeight();
    const int64_t area = static_cast<int64_t>(factor) * factor;
    for (int32_t r = 0; r < height; ++r) {
        int16_t* out = destination->GetRow(r);
        for (int32_t c = 0; c < width; ++c) {
            int64_t sum = 0;
            for (int32_t dy = 0; dy < factor; ++dy) {
                const int16_t* in = source->GetRow(static_cast<int32_t>((static_cast<int64_t>(r) * factor + dy) % sh));
                for (int32_t dx = 0; dx < factor; ++dx)
                    sum += in[(static_cast<int64_t>(c) * factor + dx) % sw];
            }
            out[c] = Clamp16(sum / area);
        }
    }
    StorePattern(key, destination);
    return 0;
}

int16_t QanZAddNoise::MakeGrain(double x, int32_t reduction)
{
    if (reduction < 1 || reduction > kFullSize || !(x >= 1.0 - 1e-10))
        return -1;
    const int32_t reduced = kFullSize / reduction;
    Pattern noise;
    int16_t result;
    if (std::fabs(x - 1.0) <= 1e-10 * std::fabs(x)) {
        if ((result = MakeNoise(&noise, kFullSize, kFullSize)) != 0 ||
            (result = SmoothPattern(&noise, kFullSize, kFullSize, kSmoothSigma)) != 0)
            return result;
        if (reduction == 1) {
            CopyPattern(&m_Pattern, &noise);
            return m_Pattern.GetHeight() == kFullSize ? 0 : -1;
        }
        return ReducePattern(&m_Pattern, reduced, reduced, &noise, reduction);
    }
    const int32_t side = static_cast<int32_t>(std::floor(kFullSize / x + 1e-10));
    if (side < 1)
        return -1;
    Pattern large;
    if ((result = MakeNoise(&noise, side, side)) != 0 || (result = SmoothPattern(&noise, side, side, kSmoothSigma)) != 0 ||
        (result = EnlargePattern(&large, kFullSize, kFullSize, &noise, side, side)) != 0)
        return result;
    if (reduction == 1) {
        CopyPattern(&m_Pattern, &large);
        return m_Pattern.GetHeight() == kFullSize ? 0 : -1;
    }
    return ReducePattern(&m_Pattern, reduced, reduced, &large, reduction);
}
