#include "cam3/qanbh/jpeg/QanBHJCoefReader.h"

#include <cstdlib>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

// sqrt(2) cos(k pi / 16) for k = 1..7 (1 for k = 0) as single-precision values.
const double kScale[8] = {1.0,
                          1.3870398998260498,
                          1.3065630197525024,
                          1.1758755445480347,
                          1.0,
                          0.78569495677948,
                          0.5411961078643799,
                          0.27589938044548035};

struct Method {
    QanZSemaphoreX lock;
    int32_t value = QanBHJFDCT::kMethodMultiply;
};

Method& ProcessMethod()
{
    static Method method;
    return method;
}

// x times k / 4096, rounded half away from zero.
inline int32_t Mul(int32_t x, int32_t k)
{
    const int64_t a = x < 0 ? -static_cast<int64_t>(x) : x;
    const int32_t r = static_cast<int32_t>(((a * k >> 11) + 1) >> 1);
    return x < 0 ? -r : r;
}

// One AAN pass over eight values d[0], d[step], ..., d[7 step].
inline void Pass(int32_t* d, int32_t step)
{
    const int32_t t0 = d[0] + d[7 * step];
    const int32_t t7 = d[0] - d[7 * step];
    const int32_t t1 = d[step] + d[6 * step];
    const int32_t t6 = d[step] - d[6 * step];
    const int32_t t2 = d[2 * step] + d[5 * step];
    const int32_t t5 = d[2 * step] - d[5 * step];
    const int32_t t3 = d[3 * step] + d[4 * step];
    const int32_t t4 = d[3 * step] - d[4 * step];

    const int32_t t10 = t0 + t3;
    const int32_t t13 = t0 - t3;
    const int32_t t11 = t1 + t2;
    const int32_t t12 = t1 - t2;
    d[0] = t10 + t11;
    d[4 * step] = t10 - t11;
    const int32_t z1 = Mul(t12 + t13, 2896);
    d[2 * step] = t13 + z1;
    d[6 * step] = t13 - z1;

    const int32_t p10 = t4 + t5;
    const int32_t p11 = t5 + t6;
    const int32_t p12 = t6 + t7;
    const int32_t z5 = Mul(p10 - p12, 1567);
    const int32_t z2 = Mul(p10, 2216) + z5;
    const int32_t z4 = Mul(p12, 5351) + z5;
    const int32_t z3 = Mul(p11, 2896);
    const int32_t z11 = t7 + z3;
    const int32_t z13 = t7 - z3;
    d[5 * step] = z13 + z2;
    d[3 * step] = z13 - z2;
    d[step] = z11 + z4;
    d[7 * step] = z11 - z4;
}

} // namespace

// --- QanBHJFDCT --------------------------------------------------------------------------

QanBHJFDCT::QanBHJFDCT()
{
    m_Method = GetMethod();
}

void QanBHJFDCT::SetMethod(int32_t method)
{
    Method& m = ProcessMethod();
    QanZSemaphoreX::ScopedExLock lock(&m.lock, QANZ_HERE);
    m.value = method;
}

int32_t QanBHJFDCT::GetMethod()
{
    Method& m = ProcessMethod();
    QanZSemaphoreX::ScopedExLock lock(&m.lock, QANZ_HERE);
    return m.value;
}

bool QanBHJFDCT::SetQuantTable(const int16_t* entries)
{
    // Entries below 1 would divide by zero; they quantise as 1.
    int32_t table[64];
    for (int32_t i = 0; i < 64; ++i)
        table[i] = entries[i] < 1 ? 1 : entries[i];
    if (m_Method == kMethodMultiply) {
        for (int32_t i = 0; i < 64; ++i) {
            const double ss = kScale[i >> 3] * kScale[i & 7];
            m_Multipliers[i] = static_cast<int32_t>(16384.0 / (table[i] * ss * 8.0));
        }
        return true;
    }
    if (m_Method == kMethodDivide) {
        if (!m_Divisors.m_Data && !m_Divisors.Alloc(64, true))
            return false;
        for (int32_t i = 0; i < 64; ++i) {
            const double ss = kScale[i >> 3] * kScale[i & 7];
            m_Divisors.m_Data[i] = static_cast<int32_t>(table[i] * ss * 16384.0 + 0.5);
        }
        return true;
    }
    // The floating-point method also serves values that are never set.
    if (!m_Reciprocals.m_Data && !m_Reciprocals.Alloc(64, true))
        return false;
    for (int32_t i = 0; i < 64; ++i) {
        const double ss = kScale[i >> 3] * kScale[i & 7];
        m_Reciprocals.m_Data[i] = 1.0 / (table[i] * ss * 2048.0);
    }
    return true;
}

void QanBHJFDCT::Forward(int32_t* block)
{
    for (int32_t r = 0; r < 8; ++r)
        Pass(block + r * 8, 1);
    for (int32_t c = 0; c < 8; ++c)
        Pass(block + c, 8);
}

void QanBHJFDCT::Quantize(const int32_t* block, QANBHJCOEFBLOCK* out) const
{
    if (m_Method == kMethodMultiply) {
        for (int32_t i = 0; i < 64; ++i)
            out->m_Coef[i] = static_cast<int16_t>(static_cast<int64_t>(block[i] / 128) * m_Multipliers[i] / 32768);
        return;
    }
    if (m_Method == kMethodDivide) {
        for (int32_t i = 0; i < 64; ++i) {
            const int64_t d = m_Divisors.m_Data[i];
            const int64_t f = block[i];
            const int64_t q = (8 * (f < 0 ? -f : f) + d / 2) / d;
            out->m_Coef[i] = static_cast<int16_t>(f < 0 ? -q : q);
        }
        return;
    }
    for (int32_t i = 0; i < 64; ++i)
        out->m_Coef[i] = static_cast<int16_t>(static_cast<int32_t>(block[i] * m_Reciprocals.m_Data[i] + 16384.5) - 16384);
}

// --- QanBHJCoefReader -----------------------------------------------------------------------

QanBHJCoefReader::QanBHJCoefReader(QanBHJFrameInfo* frame, QanBHJImageReader* reader, int32_t downsampleMode)
    : m_pFrame(frame), m_pGeometry(&frame->m_Geometry), m_pReader(reader), m_DownsampleMode(downsampleMode)
{
    for (int32_t i = 0; i < frame->m_ComponentCount && i < kJpegMaxComponents; ++i) {
        const int32_t t = frame->m_Components[i].m_QuantTable;
        if (t < 0 || t >= kJpegMaxTables || !m_FDCT[i].SetQuantTable(frame->m_QuantTables[t]))
            m_bTablesReady = false;
    }
}

QANBHJCOEFBLOCK* QanBHJCoefReader::GetBlock(QANBHJCOEFBLOCK* out, int32_t column, int32_t row, int32_t component)
{
    return ComputeBlock(m_pReader, out, column, row, component);
}

QANBHJCOEFBLOCK* QanBHJCoefReader::ComputeBlock(QanBHJImageReader* reader, QANBHJCOEFBLOCK* out, int32_t column,
                                                int32_t row, int32_t component)
{
    if (component < 0 || component >= kJpegMaxComponents)
        return nullptr;
    const int32_t hr = m_pFrame->m_Components[component].m_HRatio;
    const int32_t vr = m_pFrame->m_Components[component].m_VRatio;
    if (hr < 1 || hr > 2 || vr < 1 || vr > 2)
        return nullptr;
    int32_t samples[256];
    reader->ReadBlock(column * hr * 8, row * vr * 8, hr * 8, vr * 8, component, samples);
    if (hr > 1 || vr > 1)
        Downsample(samples, hr, vr);
    QanBHJFDCT::Forward(samples);
    m_FDCT[component].Quantize(samples, out);
    return out;
}

QANBHJCOEFBLOCK* QanBHJCoefReader::GetMCUBlock(QANBHJCOEFBLOCK* out, int32_t component, int32_t mcu, int32_t k)
{
    const int32_t h = m_pGeometry->m_H[component];
    const int32_t v = m_pGeometry->m_V[component];
    const int32_t w = m_pGeometry->m_MCUsAcross;
    const int32_t column = k % h + h * (mcu % w);
    const int32_t row = k / h + (mcu / w) * v;
    return GetBlock(out, column, row, component);
}

void QanBHJCoefReader::Downsample(int32_t* s, int32_t hr, int32_t vr) const
{
    // Divisions truncate toward zero (the samples are signed). The output is
    // written in place in front of what it still reads.
    const bool average = m_DownsampleMode == kDownsampleAverage;
    if (hr == 2 && vr == 2) {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                const int32_t* a = s + (2 * r) * 16 + 2 * c;
                s[r * 8 + c] = average ? (a[0] + a[1] + a[16] + a[17]) / 4 : a[0];
            }
    } else if (hr == 2 && vr == 1) {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                const int32_t* a = s + r * 16 + 2 * c;
                s[r * 8 + c] = average ? (a[0] + a[1]) / 2 : a[0];
            }
    } else if (hr == 1 && vr == 2) {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                const int32_t* a = s + (2 * r) * 8 + c;
                s[r * 8 + c] = average ? (a[0] + a[8]) / 2 : a[0];
            }
    }
}
