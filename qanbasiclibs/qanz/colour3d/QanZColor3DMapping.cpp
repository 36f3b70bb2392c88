#include "qanbasiclibs/qanz/colour3d/QanZColor3DMapping.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

std::atomic<bool> g_QanZColor3DPrecise{false};

namespace {

constexpr int32_t kN = QanZColor3DTypeDefine::kCells;
constexpr int32_t kNodes = QanZColor3DTypeDefine::kNodesPerAxis;
constexpr int32_t kScale = QanZColor3DTypeDefine::kNodeScale;

// The Gaussian path's tables for one width, never changed once published.
struct GaussTables {
    double sigma = 0;
    uint64_t generation = 0;
    int32_t weights[QanZColor3DMapping::kWeightCount];
    // Row f: squared distances (1/65536 cell²) to the nodes at -1, 0, +1, +2.
    int32_t distances[256][4];
};

std::mutex& GaussLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const GaussTables>& CurrentTables()
{
    static std::shared_ptr<const GaussTables> tables;
    return tables;
}

std::shared_ptr<const GaussTables> MakeTables(double sigma)
{
    static uint64_t generations = 0;
    auto t = std::make_shared<GaussTables>();
    t->sigma = sigma;
    t->generation = ++generations;
    for (int32_t i = 0; i < QanZColor3DMapping::kWeightCount; ++i) {
        const double w = std::floor(std::exp(-(i / 256.0) / (2 * sigma * sigma)) * 1024 + 0.5);
        t->weights[i] = static_cast<int32_t>(std::clamp(w, -2147483648.0, 2147483647.0));
    }
    for (int32_t f = 0; f < 256; ++f) {
        t->distances[f][0] = (256 + f) * (256 + f);
        t->distances[f][1] = f * f;
        t->distances[f][2] = (256 - f) * (256 - f);
        t->distances[f][3] = (512 - f) * (512 - f);
    }
    return t;
}

uint16_t Get(const _QANZPIXEL48& p, int c)
{
    return c == 0 ? p.B : (c == 1 ? p.G : p.R);
}

uint16_t Clamp16(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

// Cell and fraction of a channel value on the input scale m.
void Locate(uint32_t v, uint32_t m, int32_t* cell, int32_t* fraction)
{
    const uint32_t x = static_cast<uint32_t>(kN) * std::min(v, m) * 256u / m;
    *cell = static_cast<int32_t>(x >> 8);
    *fraction = static_cast<int32_t>(x & 255);
}

void GaussPixel(const GaussTables& t, const _QANZPIXEL48* nodes, uint32_t m, const int32_t black[3],
                const _QANZPIXEL48& in, _QANZPIXEL48& out)
{
    int32_t cell[3], frac[3];
    for (int c = 0; c < 3; ++c)
        Locate(Get(in, c), m, &cell[c], &frac[c]);
    // Node index along an axis for an offset (-1..+2), with the edge rules.
    const auto at = [&](int axis, int offset) {
        if (offset == -1 && cell[axis] == 0)
            return cell[axis];
        if (offset == 2 && cell[axis] >= kN - 1)
            return cell[axis] + 1;
        return cell[axis] + offset;
    };
    int64_t total = 0, sum[3] = {0, 0, 0};
    const auto add = [&](int o0, int o1, int o2) {
        const int32_t d2 = t.distances[frac[0]][o0 + 1] + t.distances[frac[1]][o1 + 1] + t.distances[frac[2]][o2 + 1];
        const int32_t j = d2 >> 8;
        if (j >= QanZColor3DMapping::kWeightCount)
            return;
        const int64_t w = t.weights[j];
        const _QANZPIXEL48& node = nodes[at(0, o0) + kNodes * (at(1, o1) + kNodes * at(2, o2))];
        total += w;
        for (int k = 0; k < 3; ++k)
            sum[k] += w * Get(node, k);
    };
    for (int d2 = 0; d2 < 2; ++d2)
        for (int d1 = 0; d1 < 2; ++d1) {
            for (int d0 = 0; d0 < 2; ++d0)
                add(d0, d1, d2);
            add(-1, d1, d2);
            add(2, d1, d2);
        }
    for (int d2 = 0; d2 < 2; ++d2)
        for (int d0 = 0; d0 < 2; ++d0) {
            add(d0, -1, d2);
            add(d0, 2, d2);
        }
    for (int d1 = 0; d1 < 2; ++d1)
        for (int d0 = 0; d0 < 2; ++d0) {
            add(d0, d1, -1);
            add(d0, d1, 2);
        }
    uint16_t v[3] = {0, 0, 0};
    if (total > 0) {
        for (int k = 0; k < 3; ++k)
            v[k] = Clamp16(((sum[k] + (total + 1) / 2) / total * m + 10000) / 20000 - black[k]);
    }
    out.B = v[0];
    out.G = v[1];
    out.R = v[2];
}

} // namespace

QanZColor3DMapping::QanZColor3DMapping(uint16_t maximum) : m_Maximum(maximum)
{
    m_Table.Set(new (std::nothrow) QanZColor3DLut, sizeof(QanZColor3DLut));
}

QanZColor3DMapping::QanZColor3DMapping(const QanZColor3DMapping& other)
    : QanZColor3DTypeDefine(), QanZObjContents(other), m_Maximum(other.m_Maximum)
{
    m_Table = other.m_Table;
}

QanZColor3DMapping::~QanZColor3DMapping()
{
    m_Table.Set(nullptr, 0);
    m_LifeState = kLifeDestroyed;
}

void QanZColor3DMapping::CopyFrom(const QanZColor3DMapping& other)
{
    if (this == &other)
        return;
    m_Table = other.m_Table;
    m_Maximum = other.m_Maximum;
    m_CacheKey = other.m_CacheKey;
    std::lock_guard<std::mutex> hold(GaussLock());
    std::copy(other.m_BlackOffsets, other.m_BlackOffsets + 3, m_BlackOffsets);
    m_BlackValid = other.m_BlackValid;
    m_BlackMaximum = other.m_BlackMaximum;
    m_BlackGeneration = other.m_BlackGeneration;
}

int16_t QanZColor3DMapping::MapPixels(const _QANZPIXEL48* in, _QANZPIXEL48* out, int32_t count, bool nodeScale) const
{
    if (g_QanZColor3DPrecise.load(std::memory_order_relaxed) && !nodeScale)
        return MapPixelsGaussian(in, out, count, kPreciseSigma);
    const QanZColor3DLut* table = m_Table.Get();
    const uint32_t m = nodeScale ? kScale : m_Maximum;
    if (!table || !table->GetNodes() || m == 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;
    const _QANZPIXEL48* nodes = table->GetNodes();
    for (int32_t p = 0; p < count; ++p) {
        int32_t cell[3], f[3];
        for (int c = 0; c < 3; ++c)
            Locate(Get(in[p], c), m, &cell[c], &f[c]);
        const _QANZPIXEL48* base = nodes + cell[0] + kNodes * (cell[1] + kNodes * cell[2]);
        uint16_t result[3];
        for (int k = 0; k < 3; ++k) {
            uint32_t b[2];
            for (int d2 = 0; d2 < 2; ++d2) {
                uint32_t a[2];
                for (int d1 = 0; d1 < 2; ++d1) {
                    const _QANZPIXEL48* row = base + kNodes * (d1 + kNodes * d2);
                    a[d1] = static_cast<uint32_t>(256 - f[0]) * Get(row[0], k) + static_cast<uint32_t>(f[0]) * Get(row[1], k);
                }
                b[d2] = (static_cast<uint32_t>(256 - f[1]) * a[0] + static_cast<uint32_t>(f[1]) * a[1]) >> 16;
            }
            const uint32_t c = (static_cast<uint32_t>(256 - f[2]) * b[0] + static_cast<uint32_t>(f[2]) * b[1]) >> 8;
            // Node values past 32767 would overflow 32 bits here.
            result[k] = Clamp16(static_cast<int64_t>(m) * c / kScale);
        }
        out[p].B = result[0];
        out[p].G = result[1];
        out[p].R = result[2];
    }
    return 0;
}

int16_t QanZColor3DMapping::MapPixelsGaussian(const _QANZPIXEL48* in, _QANZPIXEL48* out, int32_t count,
                                              double sigma) const
{
    const QanZColor3DLut* table = m_Table.Get();
    const uint32_t m = m_Maximum;
    if (!table || !table->GetNodes() || m == 0 || count < 0 || (count > 0 && (!in || !out)) || !(sigma > 0))
        return -1;
    // Tables and black offsets are taken as one snapshot: a rebuild for another
    // width replaces the tables without touching those in use.
    std::shared_ptr<const GaussTables> tables;
    int32_t black[3];
    {
        std::lock_guard<std::mutex> hold(GaussLock());
        std::shared_ptr<const GaussTables>& current = CurrentTables();
        if (!current || std::fabs(sigma - current->sigma) > std::fabs(1e-10 * current->sigma))
            current = MakeTables(sigma);
        tables = current;
        if (!m_BlackValid || m_BlackMaximum != m || m_BlackGeneration != tables->generation) {
            const int32_t zero[3] = {0, 0, 0};
            _QANZPIXEL48 mapped{};
            GaussPixel(*tables, table->GetNodes(), m, zero, _QANZPIXEL48{0, 0, 0}, mapped);
            m_BlackOffsets[0] = mapped.B;
            m_BlackOffsets[1] = mapped.G;
            m_BlackOffsets[2] = mapped.R;
            m_BlackValid = true;
            m_BlackMaximum = static_cast<uint16_t>(m);
            m_BlackGeneration = tables->generation;
        }
        std::copy(m_BlackOffsets, m_BlackOffsets + 3, black);
    }
    for (int32_t p = 0; p < count; ++p)
        GaussPixel(*tables, table->GetNodes(), m, black, in[p], out[p]);
    return 0;
}

namespace {

QanZCacheManKey KeyOrIdentifier(const QanZColor3DMapping& mapping)
{
    QanZCacheManKey key;
    mapping.GetCacheManKey(&key);
    return key;
}

} // namespace

int16_t QanZColor3DMapping::Mul(const QanZColor3DMapping& a, const QanZColor3DMapping& b)
{
    QanZColor3DLut* target = m_Table.Get();
    const QanZColor3DLut* source = a.m_Table.Get();
    if (!target || !source || !target->GetNodes() || !source->GetNodes() ||
        source->GetNodeCount() != target->GetNodeCount())
        return -1;
    const int16_t code = b.MapPixels(source->GetNodes(), target->GetNodes(), target->GetNodeCount(), true);
    if (code != 0)
        return code;
    QanZCacheManKey k = KeyOrIdentifier(a);
    const QanZCacheManKey k2 = KeyOrIdentifier(b);
    k.AddInt(static_cast<int32_t>(k2.m_Low.m_State));
    k.AddInt(static_cast<int32_t>(k2.m_High.m_State));
    SetCacheManKey(&k);
    return 0;
}

QanZColor3DMapping* QanZColor3DMapping::Product(const QanZColor3DMapping& b) const
{
    QanZColor3DMapping* result = new (std::nothrow) QanZColor3DMapping(m_Maximum);
    if (result && result->Mul(*this, b) != 0) {
        delete result;
        return nullptr;
    }
    return result;
}

int16_t QanZColor3DMapping::GetCacheManKey(QanZCacheManKey* key) const
{
    if (!key)
        return -1;
    if (m_CacheKey.GetValue() != 0) {
        key->Assign(m_CacheKey);
        return 0;
    }
    *key = QanZCacheManKey();
    const QanZColor3DLut* table = m_Table.Get();
    key->AddInt(table ? table->m_Identifier : 0);
    return 0;
}

void QanZColor3DMapping::SetCacheManKey(const QanZCacheManKey* key)
{
    if (key && key->GetValue() != 0)
        m_CacheKey.Assign(*key);
    else
        m_CacheKey = QanZCacheManKey();
}

int32_t QanZColor3DMapping::GetGaussianWeight(double sigma, int32_t index)
{
    if (index < 0 || index >= kWeightCount || !(sigma > 0))
        return 0;
    std::lock_guard<std::mutex> hold(GaussLock());
    std::shared_ptr<const GaussTables>& current = CurrentTables();
    if (!current || std::fabs(sigma - current->sigma) > std::fabs(1e-10 * current->sigma))
        current = MakeTables(sigma);
    return current->weights[index];
}

bool QanZColor3DMapping::IsValidMapId(int32_t id)
{
    static constexpr int32_t kIds[] = {0,    10,   20,   21,   30,   31,   32,   33,   34,   110,  120,  121,  130,
                                       131,  132,  133,  134,  210,  220,  221,  230,  231,  232,  233,  234,  1000,
                                       1001, 1010, 1011, 1020, 1021, 1030, 1031, 1100, 1101, 1110, 1111, 1120, 1121,
                                       1130, 1131, 1140, 1141, 1150, 1151, 1160, 1161, 2000, 2001};
    static_assert(sizeof(kIds) / sizeof(kIds[0]) == 49);
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}
