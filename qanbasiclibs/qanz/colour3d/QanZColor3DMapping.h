#pragma once
// A 3-D colour mapping of 48-bit pixels through a shared QanZColor3DLut:
// trilinear interpolation of the table, or (precise switch) a Gaussian-weighted
// blend of 32 nodes; composition of two mappings; the cache key that follows the
// mapping. Pixel channel c indexes table axis c; an input maximum M stands for
// full scale of the pixels, 20000 for full scale of node values.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "qanbasiclibs/qanz/colour3d/QanZColor3DLut.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"

// Engine-wide switch: map through the Gaussian path (set by the command-line tool).
extern std::atomic<bool> g_QanZColor3DPrecise;

class QanZStorage;

class QanZColor3DMapping : public QanZColor3DTypeDefine, public QanZObjContents {
public:
    // Width of the Gaussian weights used whenever the precise switch is on.
    static constexpr double kPreciseSigma = 0.5055;
    static constexpr int32_t kWeightCount = 1536;

    explicit QanZColor3DMapping(uint16_t maximum);
    // Shares the other's table and takes its input maximum; definition, key and
    // black offsets start empty.
    explicit QanZColor3DMapping(const QanZColor3DMapping& other);
    QanZColor3DMapping& operator=(const QanZColor3DMapping&) = delete;
    ~QanZColor3DMapping() override;

    // Shares the other's table; copies maximum, key and black offsets.
    void CopyFrom(const QanZColor3DMapping& other);

    // Maps count pixels (in and out may be the same array). With nodeScale the
    // input maximum is 20000. 0, or -1 without a table or with a maximum of 0.
    int16_t MapPixels(const _QANZPIXEL48* in, _QANZPIXEL48* out, int32_t count, bool nodeScale) const;
    int16_t MapPixelsGaussian(const _QANZPIXEL48* in, _QANZPIXEL48* out, int32_t count, double sigma) const;

    // This table becomes b applied after a; this key the composition of both.
    int16_t Mul(const QanZColor3DMapping& a, const QanZColor3DMapping& b);
    // A new mapping (this maximum) holding b applied after this; null on failure.
    QanZColor3DMapping* Product(const QanZColor3DMapping& b) const;

    // This key, or for an empty key an empty key with the table identifier
    // added; -1 without a key to fill.
    int16_t GetCacheManKey(QanZCacheManKey* key) const;
    void SetCacheManKey(const QanZCacheManKey* key);

    // The held table from or into a map file; -1 without a table.
    int16_t ReadTable(QanZStorage* storage);
    int16_t WriteTable(QanZStorage* target, int32_t type) const;
    // A text scene for a 3-D viewer: camera, light and axes, the mapped lattice
    // of 0..4096 in steps of 512 and the mapped grey axis, one command per CR LF
    // line (axis names in Shift-JIS). 0, -1 without a storage, or the first
    // failing write or mapping.
    int16_t WriteScene(QanZStorage* storage) const;
    // Departure of the Gaussian path from an identity table (input maximum
    // 4095) for sigma 0.504 to 0.514 in steps of 0.0005: one statistics line per
    // width on out. Pixels have every channel in low..high (1023..1227 by
    // default, 205^3 pixels).
    static void TestSigma(FILE* out = stdout, int32_t low = 1023, int32_t high = 1227);

    static bool IsValidMapId(int32_t id);
    // Entry index of the Gaussian weight table for sigma (1024 = weight 1).
    static int32_t GetGaussianWeight(double sigma, int32_t index);

    QanZColor3DLut* GetTable() const { return m_Table.Get(); }
    uint16_t GetMaximum() const { return m_Maximum; }
    void SetMaximum(uint16_t maximum) { m_Maximum = maximum; }

    QanZObjContainer<QanZColor3DLut> m_Table;
    uint16_t m_Maximum = 0;
    QanZCacheManKey m_CacheKey;

private:
    // Black offsets for the current weight table and maximum, under the
    // process-wide lock.
    mutable int32_t m_BlackOffsets[3] = {0, 0, 0};
    mutable bool m_BlackValid = false;
    mutable uint16_t m_BlackMaximum = 0;
    // The weight tables the offsets were computed with.
    mutable uint64_t m_BlackGeneration = 0;
};

// A small 3-D table of 8-bit L*a*b* values: node counts along b*, a* and L*
// (b* fastest), three bytes per node (L* unsigned, a* and b* signed).
struct _QANZLAB8TABLE {
    int32_t m_CountB;
    int32_t m_CountA;
    int32_t m_CountL;
    const uint8_t* m_Nodes;
};

// Trilinear mapping of count 8-bit L*a*b* pixels through the table: 0, or -1
// for a missing buffer or a table that is not 33 or 9 nodes on every axis.
int16_t QanZInterpolateLab8Table(const _QANZLAB8TABLE* table, uint8_t* out, const uint8_t* in, int32_t count);
