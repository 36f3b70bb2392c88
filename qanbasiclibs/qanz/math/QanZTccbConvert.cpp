#include "qanbasiclibs/qanz/math/QanZTccbConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/math/QanZTccbBlockCursor.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

uint8_t ToByte(double v)
{
    // NaN counts as 0.
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : static_cast<uint8_t>(v);
}

// A table of count entries, null when it cannot be had.
uint16_t* NewTable(int32_t count)
{
    size_t bytes = 0;
    if (!QanZMemBufferBytes(count, sizeof(uint16_t), &bytes) || QanZMemInjectedFailure(bytes))
        return nullptr;
    return new (std::nothrow) uint16_t[static_cast<size_t>(count)];
}

bool IsEmpty(const QanZRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Copies rect of the source to the same place of the destination, block by block
// of the destination; both hold pixels of the same size.
int16_t CopySamePlace(QanZTccb* destination, QanZTccb* source, const QanZRect& rect)
{
    if (!destination || !source)
        return -1;
    if (destination->GetPixelSize() != source->GetPixelSize())
        return kErrTccbPixelSize;
    if (IsEmpty(rect) || destination == source)
        return 0;
    const int64_t pixel = destination->GetPixelSize();
    const int64_t bw = destination->GetBlockWidth();
    const int64_t bh = destination->GetBlockHeight();
    const QanZRect blocks = destination->GetBlockRect(rect);
    QanZTccbBlockCursor cursor(source);
    for (int64_t r = blocks.top; r < blocks.bottom; ++r) {
        for (int64_t c = blocks.left; c < blocks.right; ++c) {
            const int64_t left = std::max<int64_t>(c * bw, rect.left);
            const int64_t right = std::min<int64_t>(c * bw + bw, rect.right);
            const int64_t top = std::max<int64_t>(r * bh, rect.top);
            const int64_t bottom = std::min<int64_t>(r * bh + bh, rect.bottom);
            QanZTccbPixelBlock record;
            const int16_t locked = destination->LockBlock(&record, static_cast<int32_t>(c), static_cast<int32_t>(r),
                                                          false);
            if (locked != 0)
                return locked;
            int16_t status = 0;
            for (int64_t y = top; y < bottom && status == 0; ++y) {
                for (int64_t x = left; x < right && status == 0; ++x) {
                    uint8_t* to = record.m_pData + ((y - r * bh) * bw + (x - c * bw)) * pixel;
                    status = cursor.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), to);
                }
            }
            const int16_t unlocked = destination->UnlockBlock(&record, true);
            if (status == 0)
                status = unlocked;
            if (status != 0)
                return status;
        }
    }
    destination->ExtendImageRect(rect);
    return 0;
}

} // namespace

// Range curve -------------------------------------------------------------------------

QanZRangeCurve::QanZRangeCurve()
{
    Set(1.0, 0.0, 65535.0, 0.0, 65535.0, 65536);
}

QanZRangeCurve::~QanZRangeCurve()
{
    FreeLut();
}

void QanZRangeCurve::FreeLut()
{
    if (m_bOwnsLut)
        delete[] m_pLut;
    m_pLut = nullptr;
    m_bOwnsLut = false;
    m_LutCount = 0;
}

int16_t QanZRangeCurve::Set(double exponent, double inMin, double inMax, double outMin, double outMax, int32_t count)
{
    // The new table is made before anything changes, so that a failure leaves the
    // table and the scales that index it together.
    uint16_t* lut = nullptr;
    if (exponent != 1.0) {
        if (count < 2)
            return -1;
        lut = NewTable(count);
        if (!lut) {
            QanZDebug::Assert(0, __FILE__, __LINE__, "QanZRangeCurve::Set() : no memory for the table", true, 0,
                              nullptr, "QanZRangeCurve::Set");
            return kErrNoMemory;
        }
        for (int32_t j = 0; j < count; ++j) {
            const double v = std::trunc(std::pow(static_cast<double>(j) / (count - 1), exponent) * 65535.0);
            lut[j] = static_cast<uint16_t>(v > 0.0 ? (v < 65535.0 ? v : 65535.0) : 0.0);
        }
    }
    FreeLut();
    m_Exponent = exponent;
    m_InMin = inMin;
    m_InMax = inMax;
    m_OutMin = outMin;
    m_OutMax = outMax;
    m_InSpan = inMax - inMin;
    m_OutSpan = outMax - outMin;
    m_bActive = inMin != outMin || inMax != outMax;
    if (lut) {
        m_bActive = true;
        m_pLut = lut;
        m_bOwnsLut = true;
        m_LutCount = count;
    }
    m_LutIndexScale = (m_LutCount - 1) / m_InSpan;
    m_LutValueScale = m_OutSpan / 65535.0;
    m_Slope = m_OutSpan / m_InSpan;
    return 0;
}

double QanZRangeCurve::Calc(double x) const
{
    if (!m_bActive)
        return std::clamp(x, m_OutMin, m_OutMax);
    const double t = x - m_InMin;
    if (!(t > 0.0))
        return m_OutMin;
    if (!(t < m_InSpan))
        return m_OutMax;
    if (m_pLut) {
        const int64_t index = std::min<int64_t>(static_cast<int64_t>(t * m_LutIndexScale), m_LutCount - 1);
        return m_OutMin + m_pLut[index] * m_LutValueScale;
    }
    return m_OutMin + t * m_Slope;
}

int16_t QanZRangeCurve::Copy(const QanZRangeCurve& source)
{
    if (this == &source)
        return 0;
    uint16_t* lut = nullptr;
    if (source.m_pLut && source.m_LutCount > 0) {
        lut = NewTable(source.m_LutCount);
        if (!lut)
            return kErrNoMemory;
        std::memcpy(lut, source.m_pLut, static_cast<size_t>(source.m_LutCount) * sizeof(uint16_t));
    }
    FreeLut();
    m_bActive = source.m_bActive;
    m_pLut = lut;
    m_bOwnsLut = lut != nullptr;
    m_LutCount = lut ? source.m_LutCount : 0;
    m_Exponent = source.m_Exponent;
    m_InMin = source.m_InMin;
    m_InMax = source.m_InMax;
    m_OutMin = source.m_OutMin;
    m_OutMax = source.m_OutMax;
    m_InSpan = source.m_InSpan;
    m_OutSpan = source.m_OutSpan;
    m_LutIndexScale = source.m_LutIndexScale;
    m_LutValueScale = source.m_LutValueScale;
    m_Slope = source.m_Slope;
    return 0;
}

// Conversion parameter -------------------------------------------------------------------

void QanZTccbConvertParam::Init()
{
    m_bInEnabled = false;
    m_bInShared = true;
    m_bOutEnabled = false;
    m_bOutShared = true;
    m_bAlphaEnabled = false;
    m_bMatrixEnabled = false;
    for (int i = 0; i < 3; ++i) {
        m_pInCurve[i] = nullptr;
        m_pOutCurve[i] = nullptr;
        for (int j = 0; j < 3; ++j)
            m_Matrix[i][j] = i == j ? 1.0 : 0.0;
    }
    m_pAlphaCurve = nullptr;
}

void QanZTccbConvertParam::Release()
{
    for (int i = 0; i < 3; ++i) {
        delete m_pInCurve[i];
        delete m_pOutCurve[i];
        m_pInCurve[i] = nullptr;
        m_pOutCurve[i] = nullptr;
    }
    delete m_pAlphaCurve;
    m_pAlphaCurve = nullptr;
}

int16_t QanZTccbConvertParam::Copy(const QanZTccbConvertParam& source)
{
    if (this == &source)
        return 0;
    // Copies of the curves first: a failure leaves this parameter as it was.
    QanZRangeCurve* curves[7] = {};
    const QanZRangeCurve* from[7] = {source.m_pInCurve[0],  source.m_pInCurve[1],  source.m_pInCurve[2],
                                     source.m_pOutCurve[0], source.m_pOutCurve[1], source.m_pOutCurve[2],
                                     source.m_pAlphaCurve};
    for (int i = 0; i < 7; ++i) {
        if (!from[i])
            continue;
        curves[i] = new (std::nothrow) QanZRangeCurve;
        if (!curves[i] || curves[i]->Copy(*from[i]) != 0) {
            for (QanZRangeCurve* c : curves)
                delete c;
            return kErrNoMemory;
        }
    }
    Release();
    m_bInEnabled = source.m_bInEnabled;
    m_bInShared = source.m_bInShared;
    m_bOutEnabled = source.m_bOutEnabled;
    m_bOutShared = source.m_bOutShared;
    m_bAlphaEnabled = source.m_bAlphaEnabled;
    m_bMatrixEnabled = source.m_bMatrixEnabled;
    std::memcpy(m_Matrix, source.m_Matrix, sizeof m_Matrix);
    for (int i = 0; i < 3; ++i) {
        m_pInCurve[i] = curves[i];
        m_pOutCurve[i] = curves[3 + i];
    }
    m_pAlphaCurve = curves[6];
    return 0;
}

QanZTccbConvertParam* QanZTccbConvertParam::Clone() const
{
    QanZTccbConvertParam* copy = new (std::nothrow) QanZTccbConvertParam;
    if (copy && copy->Copy(*this) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int16_t QanZTccbConvertParam::SetColorRange(double exponent, double inMin, double inMax, double outMin, double outMax)
{
    if (!m_pInCurve[0]) {
        m_pInCurve[0] = new (std::nothrow) QanZRangeCurve;
        if (!m_pInCurve[0])
            return kErrNoMemory;
    }
    m_bInEnabled = true;
    m_bInShared = true;
    return m_pInCurve[0]->Set(exponent, inMin, inMax, outMin, outMax, 65536);
}

int16_t QanZTccbConvertParam::SetAlphaRange(double inMin, double inMax, double outMin, double outMax)
{
    if (!m_pAlphaCurve) {
        m_pAlphaCurve = new (std::nothrow) QanZRangeCurve;
        if (!m_pAlphaCurve)
            return kErrNoMemory;
    }
    m_bAlphaEnabled = true;
    return m_pAlphaCurve->Set(1.0, inMin, inMax, outMin, outMax, 65536);
}

void QanZTccbConvertParam::Convert(const double in[4], double out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
    auto curves = [&](QanZRangeCurve* const* c, bool shared) {
        for (int i = 0; i < 3; ++i) {
            const QanZRangeCurve* curve = shared ? c[0] : c[i];
            if (curve)
                out[i] = curve->Calc(out[i]);
        }
    };
    if (m_bInEnabled)
        curves(m_pInCurve, m_bInShared);
    if (m_bMatrixEnabled) {
        const double v[3] = {out[0], out[1], out[2]};
        for (int j = 0; j < 3; ++j)
            out[j] = v[0] * m_Matrix[0][j] + v[1] * m_Matrix[1][j] + v[2] * m_Matrix[2][j];
    }
    if (m_bOutEnabled)
        curves(m_pOutCurve, m_bOutShared);
    if (m_bAlphaEnabled && m_pAlphaCurve)
        out[3] = m_pAlphaCurve->Calc(in[3]);
}

void QanZTccbConvertParam::ToBytes(const double in[4], uint8_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = ToByte(in[i]);
}

void QanZTccbConvertParam::ConvertPixel64(const uint16_t in[4], uint8_t out[4]) const
{
    const double v[4] = {static_cast<double>(in[0]), static_cast<double>(in[1]), static_cast<double>(in[2]),
                         static_cast<double>(in[3])};
    double converted[4];
    Convert(v, converted);
    ToBytes(converted, out);
}

int16_t QanZTccbConvertParam::ConvertLine(uint32_t* out, const uint16_t* in, int32_t n) const
{
    for (int32_t x = 0; x < n; ++x) {
        uint8_t bytes[4];
        ConvertPixel64(in + static_cast<ptrdiff_t>(x) * 4, bytes);
        out[x] = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    return 0;
}

// Row conversion of containers ------------------------------------------------------

int16_t QanZTccb::Convert64to32(QanZTccb* destination, QanZTccb* source, const QanZRect& rect,
                                const QanZTccbConvertParam* param, QanZRect* out)
{
    if (!destination || !source || !param || source->GetPixelSize() != kPixelBytesBGRA64 ||
        destination->GetPixelSize() != kPixelBytesBGRA32 || IsEmpty(rect))
        return -1;
    const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
    std::vector<uint16_t> in;
    std::vector<uint32_t> row;
    try {
        in.resize(static_cast<size_t>(width) * 4);
        row.resize(static_cast<size_t>(width));
    } catch (...) {
        return kErrNoMemory;
    }
    QanZTccbSequential* reader = source->OpenSequential(rect, false, 0, false, QanZTccbSequential::kOpCopy, nullptr,
                                                        nullptr);
    if (!reader)
        return kErrTccbNoReader;
    QanZTccbSequential* writer = destination->OpenSequential(rect, true, 0, false, QanZTccbSequential::kOpCopy,
                                                             nullptr, nullptr);
    if (!writer) {
        source->CloseSequential(reader);
        return kErrTccbNoReader;
    }
    int16_t status = 0;
    for (int64_t y = rect.top; y < rect.bottom && status == 0; ++y) {
        const uint8_t* line = reader->ReadLine();
        if (!line) {
            status = kErrTccbNoReader;
            break;
        }
        // The reader's row is bytes: copied into words before they are read as such.
        std::memcpy(in.data(), line, static_cast<size_t>(width) * 8);
        param->ConvertLine(row.data(), in.data(), static_cast<int32_t>(width));
        status = writer->WriteLine(row.data());
    }
    source->CloseSequential(reader);
    const int16_t closed = destination->CloseSequential(writer);
    if (status == 0)
        status = closed;
    if (status == 0 && out)
        *out = rect;
    return status;
}

// Converters ----------------------------------------------------------------------------

QanZTccb* QanZTccbConvertBase::CreateDest(QanZTccb* source)
{
    return source ? source->DupCct() : nullptr;
}

int16_t QanZTccbConvertBase::Convert(QanZTccb* destination, QanZTccb* source, const QanZRect& rect, QanZRect* out)
{
    const int16_t status = CopySamePlace(destination, source, rect);
    if (out)
        *out = status == 0 ? rect : QanZRect();
    return status;
}

QanZTccbConvertBase* QanZTccbConvertBase::Clone()
{
    return new (std::nothrow) QanZTccbConvertBase;
}

QanZTccbConvert64to32::~QanZTccbConvert64to32()
{
    delete m_pParam;
}

QanZTccb* QanZTccbConvert64to32::CreateDest(QanZTccb* source)
{
    if (!source || !source->GetSection())
        return nullptr;
    QanZTccbPixelBlock record;
    if (source->LockBlockRead(&record, QanZTccb::kFillBlockCoordinate, QanZTccb::kFillBlockCoordinate) != 0)
        return nullptr;
    uint8_t fill[4] = {0, 0, 0, 255};
    if (m_pParam && source->GetPixelSize() == QanZTccb::kPixelBytesBGRA64) {
        uint16_t pixel[4];
        std::memcpy(pixel, record.m_pData, sizeof pixel);
        m_pParam->ConvertPixel64(pixel, fill);
    }
    QanZTccb* created = source->GetSection()->CreateTccb(QanZTccb::kPixelBytesBGRA32, fill, 4);
    source->UnlockBlock(&record, false);
    return created;
}

int16_t QanZTccbConvert64to32::Convert(QanZTccb* destination, QanZTccb* source, const QanZRect& rect, QanZRect* out)
{
    const int16_t status = m_pParam ? QanZTccb::Convert64to32(destination, source, rect, m_pParam, out) : -1;
    if (status != 0 && out)
        *out = QanZRect();
    return status;
}

QanZTccbConvertBase* QanZTccbConvert64to32::Clone()
{
    QanZTccbConvert64to32* copy = new (std::nothrow) QanZTccbConvert64to32;
    if (copy && copy->SetParam(m_pParam) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int16_t QanZTccbConvert64to32::SetParam(const QanZTccbConvertParam* param)
{
    QanZTccbConvertParam* copy = nullptr;
    if (param) {
        copy = param->Clone();
        if (!copy)
            return kErrNoMemory;
    }
    delete m_pParam;
    m_pParam = copy;
    return 0;
}
