#include "qane/filter/QanEISFilterCmsTransform.h"

#include <cstring>

#include "qane/engine/QanE.h"
#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

using PF = QanEImageTypeDefine;

// Probe colours for the key, B, G, R. The first is the long-standing single
// probe; the rest tell apart transforms that agree on it (primaries, greys and
// a dark tone, where gamma curves differ most).
constexpr uint8_t kProbe[][3] = {
    {0xC0, 0x76, 0x76}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00},
    {0x20, 0x20, 0x20}, {0x80, 0x80, 0x80}, {0xF0, 0xF0, 0xF0}, {0x10, 0x40, 0x90},
};
constexpr uint32_t kProbeCount = sizeof kProbe / sizeof kProbe[0];

QanYPerformanceProfiler* Profiler(int path)
{
    static QanYPerformanceProfiler s_Via48("QanEISFilterCmsTransform::GetLine() : 32BPP -> 48BPP -> 32BPP 処理時間");
    static QanYPerformanceProfiler s_32("QanEISFilterCmsTransform::GetLine() : 32BPP -> 32BPP 処理時間");
    static QanYPerformanceProfiler s_48("QanEISFilterCmsTransform::GetLine() : 48BPP -> 32BPP 処理時間");
    static QanYPerformanceProfiler s_Warn("QanEISFilterCmsTransform::GetLine() : 48BPP(Warning) -> 32BPP 処理時間");
    static QanYPerformanceProfiler s_64("QanEISFilterCmsTransform::GetLine() : 48BPP -> 48BPP 処理時間");
    if (!QanYPerformanceProfiler::IsProfiling())
        return nullptr;
    QanYPerformanceProfiler* const table[] = {&s_Via48, &s_32, &s_48, &s_Warn, &s_64};
    return table[path];
}

} // namespace

QanEISFilterCmsTransform::QanEISFilterCmsTransform() : m_bVia48(QanE::IsCmsHighPrecision()) {}

QanEISFilterCmsTransform::~QanEISFilterCmsTransform()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

int32_t QanEISFilterCmsTransform::OutputFormat() const
{
    if (m_nOutputFormat != kFormatUnset)
        return m_nOutputFormat;
    // No path turns 64-bit rows into 32-bit ones: an unset output over them is 64.
    return m_nSrcFormat == PF::PF_BGR64 ? 64 : 32;
}

_QANZPIXEL64 QanEISFilterCmsTransform::GetPixelMaxValue()
{
    const uint16_t v = OutputFormat() == 64 ? 65535 : 255;
    return _QANZPIXEL64{v, v, v, v};
}

int16_t QanEISFilterCmsTransform::SetOutputPixelFormat(int32_t format)
{
    if (format != 32 && format != 64)
        return -1;
    m_nOutputFormat = format;
    return 0;
}

int16_t QanEISFilterCmsTransform::SetTransform(QanZObjContainer<QanZcmsTransform> transform)
{
    m_spTransform = transform;
    return 0;
}

int16_t QanEISFilterCmsTransform::SetSrc(QanEImageServer* source)
{
    if (!source)
        return 0;
    const int32_t format = source->GetPixelFormat();
    const bool to32 = m_nOutputFormat != 64 &&
                      (format == PF::PF_BGR32 || format == PF::PF_BGR48 || format == PF::PF_WARNING48);
    const bool to64 = m_nOutputFormat != 32 && format == PF::PF_BGR64;
    if (!to32 && !to64)
        return -1;
    const int16_t result = QanEImageServerFilter::SetSrc(source);
    if (result == 0)
        m_nSrcFormat = format;
    return result;
}

int16_t QanEISFilterCmsTransform::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    int16_t result = -1;
    if (!m_bStageOpen && m_pSrc) {
        m_rcArea = ResolveArea(area, false);
        const int32_t width = m_rcArea.right - m_rcArea.left;
        bool allocated = width > 0;
        if (allocated) {
            switch (m_nSrcFormat) {
            case PF::PF_BGR32:
                allocated = m_Line32.Alloc(width, true) != nullptr;
                break;
            case PF::PF_BGR48:
            case PF::PF_BGR64:
                allocated = m_Line48.Alloc(width, true) != nullptr;
                break;
            case PF::PF_WARNING48:
                allocated = m_Line48.Alloc(width, true) && m_LineWarning.Alloc(8 * width, true);
                break;
            default:
                allocated = false;
                break;
            }
        }
        if (allocated)
            result = QanEImageServerFilter::OpenSequentialRead(&m_rcArea, progress);
        if (result != 0) {
            m_Line32.DeleteFunc();
            m_Line48.DeleteFunc();
            m_LineWarning.DeleteFunc();
        }
    }
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, "QanEISFilterCmsTransform::OpenSequentialRead");
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilterCmsTransform::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    // Skipping a row still consumes the source's, so later rows stay aligned.
    if (!row)
        return QanEImageServerFilter::GetLine(nullptr);
    QanZcmsTransform* transform = m_spTransform.Get();
    if (!transform)
        return QanEImageServerFilter::GetLine(row);
    const int32_t width = m_rcArea.right - m_rcArea.left;
    const uint32_t count = static_cast<uint32_t>(width);
    const int32_t output = OutputFormat();
    uint8_t* out = static_cast<uint8_t*>(row);

    if (m_nSrcFormat == PF::PF_BGR32 && output == 32) {
        const int16_t result = QanEImageServerFilter::GetLine(m_Line32.GetData());
        if (result != 0)
            return result;
        const uint8_t* line = reinterpret_cast<const uint8_t*>(m_Line32.GetData());
        QanYPerformanceProfilerScope scope(Profiler(m_bVia48 ? 0 : 1));
        scope.m_Loops = width;
        const bool ok = m_bVia48 ? transform->TransformLine32Dithered(line, out, count, QanZcmsTransform::kNoDither,
                                                                       QanZcmsTransform::kNoDither)
                                 : transform->TransformLine32To32(line, out, count);
        return ok ? 0 : -1;
    }
    if ((m_nSrcFormat == PF::PF_BGR48 || m_nSrcFormat == PF::PF_WARNING48) && output == 32) {
        const bool warning = m_nSrcFormat == PF::PF_WARNING48;
        uint16_t* line48 = reinterpret_cast<uint16_t*>(m_Line48.GetData());
        const int16_t result =
            QanEImageServerFilter::GetLine(warning ? static_cast<void*>(m_LineWarning.GetData()) : line48);
        if (result != 0)
            return result;
        const uint8_t* flags = m_LineWarning.GetData();
        if (warning)
            for (int32_t i = 0; i < width; ++i)
                std::memcpy(line48 + 3 * i, flags + 8 * i, 6);
        QanYPerformanceProfilerScope scope(Profiler(warning ? 3 : 2));
        scope.m_Loops = width;
        const bool ok = transform->TransformLine48To32(line48, out, count);
        for (int32_t i = 0; i < width; ++i)
            out[4 * i + 3] = warning ? flags[8 * i + 6] : 0xFF;
        return ok ? 0 : -1;
    }
    if (m_nSrcFormat == PF::PF_BGR64 && output == 64) {
        const int16_t result = QanEImageServerFilter::GetLine(row);
        if (result != 0)
            return result;
        uint16_t* pixels = static_cast<uint16_t*>(row);
        uint16_t* line48 = reinterpret_cast<uint16_t*>(m_Line48.GetData());
        for (int32_t i = 0; i < width; ++i)
            std::memcpy(line48 + 3 * i, pixels + 4 * i, 6);
        QanYPerformanceProfilerScope scope(Profiler(4));
        scope.m_Loops = width;
        if (!transform->TransformLine48To48(line48, line48, count))
            return -1;
        for (int32_t i = 0; i < width; ++i)
            std::memcpy(pixels + 4 * i, line48 + 3 * i, 6);
        return 0;
    }
    return -1;
}

int16_t QanEISFilterCmsTransform::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEImageServerFilter::CloseSequentialRead();
    m_Line32.DeleteFunc();
    m_Line48.DeleteFunc();
    m_LineWarning.DeleteFunc();
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

void QanEISFilterCmsTransform::AddProbeKey(QanZcmsTransform* transform, QanZCacheManKey& own)
{
    uint8_t in32[4 * kProbeCount];
    uint16_t in48[3 * kProbeCount];
    for (uint32_t i = 0; i < kProbeCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            in32[4 * i + c] = kProbe[i][c];
            in48[3 * i + c] = static_cast<uint16_t>(kProbe[i][c] * 257);
        }
        in32[4 * i + 3] = 0xFF;
    }
    if (m_nSrcFormat == PF::PF_BGR64) {
        uint16_t out[3 * kProbeCount] = {};
        transform->TransformLine48To48(in48, out, kProbeCount);
        for (uint32_t i = 0; i < kProbeCount; ++i)
            for (int c = 0; c < 3; ++c)
                own.AddInt(out[3 * i + c]);
        return;
    }
    uint8_t out[4 * kProbeCount] = {};
    if (m_nSrcFormat == PF::PF_BGR48 || m_nSrcFormat == PF::PF_WARNING48)
        transform->TransformLine48To32(in48, out, kProbeCount);
    else if (m_bVia48)
        transform->TransformLine32Dithered(in32, out, kProbeCount, QanZcmsTransform::kNoDither,
                                           QanZcmsTransform::kNoDither);
    else
        transform->TransformLine32To32(in32, out, kProbeCount);
    for (uint32_t i = 0; i < kProbeCount; ++i)
        own.AddInt(out[4 * i] + 256 * out[4 * i + 1] + 65536 * out[4 * i + 2]);
}

int16_t QanEISFilterCmsTransform::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(OutputFormat());
    own.AddBool(m_bVia48);
    if (QanZcmsTransform* transform = m_spTransform.Get()) {
        own.AddInt(1);
        transform->GetCacheManKey(&own);
        AddProbeKey(transform, own);
    }
    MixOwnKey(own, key, secondKey, rect);
    return 0;
}
