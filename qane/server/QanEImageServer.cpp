#include "qane/server/QanEImageServer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/filter/QanERegion.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZProgressDivide.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/thread/QanYActiveSleep.h"

int16_t QanEReportResult(int16_t result, const char* file, int line, const char* function)
{
    if (result < 0) {
        char text[32];
        std::snprintf(text, sizeof text, "ret=%d", result);
        QanZDebug::Assert(0, file, line, text, true, 0, nullptr, function);
    }
    return result;
}

QanEImageServer::QanEImageServer()
{
    m_pImageInfo = QanE::CloneImageInfoPrototype();
    m_pAttachment = QanE::CloneTiffExifPrototype();
}

QanEImageServer::~QanEImageServer()
{
    delete m_pAttachment;
    delete m_pImageInfo;
    DeleteTccbRead();
    m_spActiveSleep.Set(nullptr, 0);
    m_spProgressDivide.Set(nullptr, 0);
    m_spSubActiveSleep.Set(nullptr, 0);
    m_spRegion.Set(nullptr, 0);
    m_spSideTccb.Set(nullptr, 0);
}

bool QanEImageServer::Release()
{
    DeleteTccbRead();
    return QanZObjContents::Release();
}

void QanEImageServer::DeleteTccbRead()
{
    if (m_pTccbRead) {
        m_pTccbRead->DeleteSelf();
        m_pTccbRead = nullptr;
    }
}

int16_t QanEImageServer::ClearPixels(void* pixels, int32_t pixelFormat, int32_t count)
{
    const int32_t bytes = PixelFormatToBytes(pixelFormat);
    if (bytes <= 0)
        return -1;
    uint8_t* p = static_cast<uint8_t*>(pixels);
    for (int32_t i = 0; i < count; ++i, p += bytes)
        ClearPixel(p, pixelFormat);
    return 0;
}

int16_t QanEImageServer::ClearPixel(void* pixel, int32_t pixelFormat)
{
    size_t bytes = 0;
    switch (pixelFormat) {
    case PF_BAYER: bytes = 2; break;
    case PF_BGR24: bytes = 3; break;
    case PF_BGR32: bytes = 4; break;
    case PF_BGR48: bytes = 6; break;
    case PF_BGR64: bytes = 8; break;
    default: break;
    }
    if (bytes)
        std::memset(pixel, 0, bytes);
    return 0;
}

int16_t QanEImageServer::SetAttachment(const QanZTiffExif* exif)
{
    if (exif && exif == m_pAttachment)
        return 0;
    QanZTiffExif* made = exif ? exif->Clone() : QanE::CloneTiffExifPrototype();
    if (exif && !made)
        return -1;
    delete m_pAttachment;
    m_pAttachment = made;
    return made ? 0 : -1;
}

// --- Progress ----------------------------------------------------------------------

int16_t QanEImageServer::CreateActiveSleep(QanZObjContainer<QanYActiveSleep>& holder)
{
    const int32_t percent = QanE::GetActiveSleepPercent();
    if (percent < 10 || percent > 100)
        return -1;
    QanYActiveSleep* sleep = new (std::nothrow) QanYActiveSleep;
    if (!sleep)
        return -1;
    sleep->m_Percent = percent;
    sleep->m_MinInterval = QanE::GetActiveSleepPeriod();
    holder.Set(sleep, sizeof(QanYActiveSleep));
    return 0;
}

void QanEImageServer::Throttle(QanYActiveSleep* sleep)
{
    if (!sleep)
        return;
    if (++sleep->m_StepCount >= sleep->m_CheckStride) {
        sleep->m_StepCount = 0;
        sleep->Check();
    }
}

int16_t QanEImageServer::StartProgress(QanZProgress* progress, int32_t total)
{
    m_pProgress = progress;
    if (progress)
        progress->Begin(total);
    CreateActiveSleep(m_spActiveSleep);
    return 0;
}

int16_t QanEImageServer::StepProgress(int32_t position)
{
    if (m_pProgress) {
        m_pProgress->Set(position);
        if (m_pProgress->IsCancelled())
            return 1;
    }
    Throttle(m_spActiveSleep.Get());
    return 0;
}

int16_t QanEImageServer::EndProgress()
{
    if (m_pProgress) {
        m_pProgress->End();
        m_pProgress = nullptr;
    }
    m_spActiveSleep.Set(nullptr, 0);
    return 0;
}

int16_t QanEImageServer::StartProgressDivide(QanZProgress* parent, int32_t total)
{
    if (parent) {
        QanZProgressDivide* divide = new (std::nothrow) QanZProgressDivide;
        if (!divide)
            return -1;
        m_spProgressDivide.Set(divide, sizeof(QanZProgressDivide));
        const int16_t r = divide->Start(parent, total);
        if (r != 0)
            return r;
    } else {
        m_spProgressDivide.Set(nullptr, 0);
    }
    CreateActiveSleep(m_spSubActiveSleep);
    return 0;
}

int16_t QanEImageServer::SetProgressDividePos(int32_t position)
{
    if (QanZProgressDivide* divide = m_spProgressDivide.Get()) {
        divide->SetPos(position, false);
        if (divide->IsCancelled())
            return 1;
    }
    Throttle(m_spSubActiveSleep.Get());
    return 0;
}

int16_t QanEImageServer::StepProgressDivide()
{
    if (QanZProgressDivide* divide = m_spProgressDivide.Get()) {
        divide->SetPos(1, true);
        if (divide->IsCancelled())
            return 1;
    }
    Throttle(m_spSubActiveSleep.Get());
    return 0;
}

int16_t QanEImageServer::EndProgressDivide()
{
    if (QanZProgressDivide* divide = m_spProgressDivide.Get()) {
        divide->End();
        m_spProgressDivide.Set(nullptr, 0);
    }
    m_spSubActiveSleep.Set(nullptr, 0);
    return 0;
}

int16_t QanEImageServer::GetProgressDivide(QanZObjContainer<QanZProgressDivide>& out)
{
    out = m_spProgressDivide;
    return 0;
}

// --- Identity, properties ---------------------------------------------------------

const char* QanEImageServer::GetClassName()
{
    return ClassIDToName(GetClassID());
}

void QanEImageServer::DumpInfo(QanZString* text, bool withValues)
{
    QanZString line;
    const char* name = GetClassName();
    line.Format("ClassName:%s", name ? name : "Unknown");
    QanZCacheManKey key;
    QanZString part;
    const char* pf = PixelFormatToName(GetPixelFormat());
    if (GetCacheManKey(&key, nullptr, nullptr) == 0) {
        const QanZString keyText = key.ToString();
        part.Format(" pf=%s ClassID:%d KeyNoStr:%s this=%p", pf ? pf : "(null)", GetClassID(), keyText.GetText(),
                    static_cast<void*>(this));
    } else {
        part.Format(" pf=%s ClassID:%d KeyNoStr:------------- this=%p", pf ? pf : "(null)", GetClassID(),
                    static_cast<void*>(this));
    }
    line += part;
    if (withValues) {
        const _QANZPIXEL64 max = GetPixelMaxValue();
        const QanEPixelWhite white = GetPixelWhiteValue();
        const QanEPixelWhite defw = GetPixelDefWValue();
        part.Format(" PixelMaxValue(BGR)=%d,%d,%d PixelWhiteValue=%.0f,%.0f,%.0f PixelDefWValue=%.0f,%.0f,%.0f\n", max.B,
                    max.G, max.R, white.B, white.G, white.R, defw.B, defw.G, defw.R);
        line += part;
    } else {
        line += "\n";
    }
    if (text)
        *text += line;
    else
        QanZDebug::TraceLog("%s", line.GetText());
}

QanEPixelWhite QanEImageServer::GetPixelWhiteValue()
{
    if (m_PixelWhiteValue.IsSet())
        return m_PixelWhiteValue;
    const _QANZPIXEL64 max = GetPixelMaxValue();
    return QanEPixelWhite{static_cast<double>(max.B), static_cast<double>(max.G), static_cast<double>(max.R)};
}

int16_t QanEImageServer::SetPixelWhiteValue(const QanEPixelWhite* white)
{
    m_PixelWhiteValue = white ? *white : QanEPixelWhite{0.0, 0.0, 0.0};
    return 0;
}

QanEPixelWhite QanEImageServer::GetPixelDefWValue()
{
    if (m_PixelDefWValue.IsSet())
        return m_PixelDefWValue;
    const _QANZPIXEL64 max = GetPixelMaxValue();
    return QanEPixelWhite{static_cast<double>(max.B), static_cast<double>(max.G), static_cast<double>(max.R)};
}

int16_t QanEImageServer::SetPixelDefWValue(const QanEPixelWhite* white)
{
    m_PixelDefWValue = white ? *white : QanEPixelWhite{0.0, 0.0, 0.0};
    return 0;
}

int16_t QanEImageServer::SetImageInfo(const QanEImageInfo* info)
{
    if (info) {
        if (info == m_pImageInfo)
            return 0;
        QanEImageInfo* clone = info->Clone();
        if (!clone)
            return -1;
        delete m_pImageInfo;
        m_pImageInfo = clone;
    } else if (m_pImageInfo) {
        m_pImageInfo->Reset();
    }
    return 0;
}

// --- Pull protocol ----------------------------------------------------------------

int16_t QanEImageServer::OpenSequentialRead(const QanZRect*, QanZProgress*)
{
    return -1;
}

int16_t QanEImageServer::GetLine(void*)
{
    return -1;
}

int16_t QanEImageServer::CloseSequentialRead()
{
    return -1;
}

QanZRect QanEImageServer::ResolveArea(const QanZRect* area, bool clip)
{
    if (!area)
        return GetValidRect();
    if (!clip)
        return *area;
    QanZRect out;
    QanZRect::Intersect(&out, GetImageRect(), *area);
    if (out.IsEmpty())
        out = QanZRect();
    return out;
}

// --- Whole-area read ----------------------------------------------------------------

int16_t QanEImageServer::OpenTccbRead(const QanZRect* area, QanZProgress* progress, QanZRect* rowsRead)
{
    const QanZRect rect = area ? *area : GetValidRect();
    const int32_t height = rect.bottom - rect.top;
    int16_t result = StartProgressDivide(progress, height);
    if (result != 0)
        return result;
    QanZProgressDivide* divide = m_spProgressDivide.Get();
    if (divide)
        divide->SetWeight(0.05);
    result = OpenSequentialRead(&rect, divide ? static_cast<QanZProgress*>(divide->GetSlave()) : nullptr);
    if (result != 0) {
        EndProgressDivide();
        return result;
    }
    const int32_t bits = GetBitsPerPixel();
    const int32_t bpp = GetBytesPerPixel();
    const bool widen = m_bStore48As64 && bits == 48;
    int32_t cell = bpp;
    if (m_bStore48As64)
        cell = bits == 16 ? 2 : bits == 32 ? 4 : (bits == 48 || bits == 64) ? 8 : bpp;
    DeleteTccbRead();
    int32_t stored = 0;
    if (cell <= 0) {
        result = -1;
    } else {
        const _QANZPIXEL32* own = m_FillPixel32.Get();
        m_pTccbRead = cell == 4 ? QanE::CreateTccb(4, own ? static_cast<const void*>(own) : QanE::kFillPixel32, 4)
                                : QanE::CreateTccb(cell, nullptr, 0);
        if (!m_pTccbRead)
            result = -1;
    }
    if (result == 0) {
        QanZTccbPixelsIO writer;
        result = writer.Open(m_pTccbRead, 1, true, &rect);
        const int32_t width = rect.right - rect.left;
        QanZBufferINT8U row;
        QanZBufferINT8U row48;
        // Zeroed so that columns a stage leaves unwritten are stored alike every time.
        if (result == 0 && (!row.Alloc(width * cell, true) || (widen && !row48.Alloc(width * bpp, true))))
            result = -1;
        if (result == 0) {
            std::memset(row.GetData(), 0, static_cast<size_t>(width) * cell);
            if (widen)
                std::memset(row48.GetData(), 0, static_cast<size_t>(width) * bpp);
        }
        const uint16_t alpha = GetPixelMaxValue().A;
        for (int32_t d = rect.top; result == 0 && d < rect.bottom; ++d) {
            result = SetProgressDividePos(d - rect.top);
            if (result != 0)
                break;
            result = GetLine(widen ? row48.GetData() : row.GetData());
            if (result != 0) {
                QANE_REPORT(result, "QanEImageServer::OpenTccbRead");
                break;
            }
            if (widen) {
                const uint16_t* in = reinterpret_cast<const uint16_t*>(row48.GetData());
                uint16_t* out = reinterpret_cast<uint16_t*>(row.GetData());
                for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    out[3] = alpha;
                }
            }
            result = writer.WriteRun(row.GetData());
            if (result == 0)
                ++stored;
        }
        writer.Close(nullptr);
    }
    if (rowsRead)
        *rowsRead = QanZRect(rect.left, rect.top, rect.right, rect.top + stored);
    // A partial read keeps its rows for a caller that asked which were read.
    if (result != 0 && !(rowsRead && stored > 0))
        DeleteTccbRead();
    CloseSequentialRead();
    EndProgressDivide();
    return result;
}

int16_t QanEImageServer::CloseTccbRead()
{
    DeleteTccbRead();
    return 0;
}

QanZTccb* QanEImageServer::CreateWorkTccb(int32_t bytesPerPixel)
{
    if (bytesPerPixel == 4 && m_FillPixel32.Get())
        return QanE::CreateTccb(4, m_FillPixel32.Get(), 4);
    return QanE::CreateWorkTccb(bytesPerPixel);
}

// --- Regions -------------------------------------------------------------------------

int16_t QanEImageServer::SetRegion(const QanERegion* region)
{
    if (!region || region->GetPointNum() < 3) {
        m_spRegion.Set(nullptr, 0);
        return 0;
    }
    QanERegion* copy = new (std::nothrow) QanERegion(*region);
    if (!copy) {
        m_spRegion.Set(nullptr, 0);
        return -1;
    }
    m_spRegion.Set(copy, sizeof(QanERegion));
    return 0;
}

bool QanEImageServer::HasRegion()
{
    return QanE::IsRegionEnabled() && m_spRegion.Get() != nullptr;
}

void QanEImageServer::GetRegion(QanERegion& out)
{
    out.Clear();
    if (QanERegion* region = m_spRegion.Get())
        out = *region;
}

int32_t QanEImageServer::GetRegionSpans(int32_t y, int32_t* out, int32_t capacity, const QanZRect* area)
{
    const QanZRect a = area ? *area : GetImageRect();
    if (y < a.top || y >= a.bottom)
        return 0;
    QanERegion* region = m_spRegion.Get();
    if (!region) {
        if (capacity < 2)
            return -1;
        out[0] = a.left;
        out[1] = a.right - 1;
        return 2;
    }
    // Every crossing is taken, however many the outline has.
    std::vector<double> cross(static_cast<size_t>(std::max(region->GetPointNum(), 2)) + 2);
    int32_t n = region->GetCrossPointsH(y, cross.data(), static_cast<int32_t>(cross.size()));
    if (n < 0)
        return -1;
    auto clamp32 = [](double v) {
        return static_cast<int32_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                               static_cast<double>(std::numeric_limits<int32_t>::max())));
    };
    int32_t written = 0;
    for (int32_t i = 0; i + 1 < n; i += 2) {
        int32_t start = clamp32(std::floor(cross[static_cast<size_t>(i)] + 1e-10));
        int32_t end = clamp32(std::ceil(cross[static_cast<size_t>(i) + 1] - 1e-10));
        if (end < a.left || start >= a.right)
            continue;
        start = std::max(start, a.left);
        end = std::min(end, a.right - 1);
        if (written + 2 > capacity)
            return -1;
        out[written++] = start;
        out[written++] = end;
    }
    return written;
}

// --- Reduction and geometry ----------------------------------------------------------

int32_t QanEImageServer::CalcReduction(int32_t longSide)
{
    const int32_t minimum = GetMinReducedSize();
    return minimum < 0 ? 1 : CalcReductionForSize(longSide, minimum, nullptr);
}

const int32_t* QanEImageServer::GetReductionList()
{
    static constexpr int32_t kList[] = {1, 0};
    return kList;
}

int16_t QanEImageServer::SetReduction(int32_t factor)
{
    for (const int32_t* f = GetReductionList(); *f > 0; ++f) {
        if (*f == factor) {
            m_nReduction = factor;
            return 0;
        }
    }
    return -1;
}

int16_t QanEImageServer::SetMinReducedSize(int32_t size)
{
    m_nMinReducedSize = size;
    return 0;
}

int32_t QanEImageServer::CalcReductionForArea(int32_t minimum, const int32_t* step)
{
    const QanZRect v = GetValidRect();
    return CalcReductionForSize(std::max(v.right - v.left, v.bottom - v.top), minimum, step);
}

int32_t QanEImageServer::CalcReductionForSize(int32_t size, int32_t minimum, const int32_t* step)
{
    int32_t result = 1;
    for (const int32_t* f = GetReductionList(); *f != 0; ++f) {
        const bool eligible = !step || (*step != 0 && *f % *step == 0) || *f == 2;
        if (eligible && *f > result && size / *f >= minimum)
            result = *f;
    }
    return result;
}

QanZZoomParam QanEImageServer::GetCoordTransform()
{
    if (m_bCoordTransformSet)
        return m_CoordTransform;
    QanZZoomParam transform;
    transform.Init(GetReduction(), 0, 0);
    return transform;
}

int16_t QanEImageServer::SetCoordTransform(const QanZZoomParam* transform)
{
    if (!transform)
        return kErrNullArgument;
    m_CoordTransform = *transform;
    m_bCoordTransformSet = true;
    return 0;
}

int16_t QanEImageServer::MapPointFromInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool)
{
    if (out && point)
        *out = *point;
    return 0;
}

int16_t QanEImageServer::MapPointToInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool)
{
    if (out && point)
        *out = *point;
    return 0;
}

int16_t QanEImageServer::InheritCache(QanEImageServer*, bool)
{
    return -1;
}

// --- Cache key ------------------------------------------------------------------------

int16_t QanEImageServer::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    if (m_CacheManKey.GetValue() != 0) {
        if (!key)
            return -1;
        *key = m_CacheManKey;
        if (secondKey)
            *secondKey = QanZCacheManKey();
        if (rect)
            *rect = QanZRect();
        return 0;
    }
    if (GetClassID() != 120) {
        const char* name = GetClassName();
        const char* pf = PixelFormatToName(GetPixelFormat());
        QanZDebug::TraceLog("QanEImageServer::GetCacheManKey() を派生してコーディングしてください。\n"
                            "ClassName:%s pf=%s ClassID:%d this=%p\n",
                            name ? name : "Unknown", pf ? pf : "(null)", GetClassID(), static_cast<void*>(this));
    }
    return -1;
}

int16_t QanEImageServer::SetCacheManKey(const QanZCacheManKey* key)
{
    if (!key || key->GetValue() == 0)
        m_CacheManKey = QanZCacheManKey();
    else
        m_CacheManKey = *key;
    return 0;
}

// --- Side container -----------------------------------------------------------------

int16_t QanEImageServer::SetSideTccbRequest(bool request)
{
    m_bSideTccbRequest = request;
    return 0;
}

int16_t QanEImageServer::GetSideTccb(QanZObjContainer<QanZTccb>& out)
{
    out = m_spSideTccb;
    return out.Get() ? 0 : -1;
}

int16_t QanEImageServer::ReleaseSideTccb()
{
    m_spSideTccb.Set(nullptr, 0);
    return 0;
}

void QanEImageServer::TraceChainLine(QanEImageServer* server, uint8_t mark, const char* comment)
{
    const char* name = server ? server->GetClassName() : nullptr;
    QanZDebug::TraceLog("\t%d\t%p\t%-48s\t%s\n", mark, static_cast<void*>(server), name ? name : "Unknown",
                        comment ? comment : "");
}
