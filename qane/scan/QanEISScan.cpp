// The scan-stage protocol: open (scan lock, StartScanning, source open), lines
// passed through to ScanningLine, close (EndScanning, source close, unlock).
#include "qane/scan/QanEISScan.h"

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanf/develop/QanFBase.h"

int16_t QanEISScan::StartScanning(const QanZRect&, int32_t)
{
    return 0;
}

int16_t QanEISScan::ScanningLine(const void*, const QanZRect&, int32_t, int32_t)
{
    return 0;
}

int16_t QanEISScan::EndScanning(const QanZRect&, int32_t)
{
    return 0;
}

int16_t QanEISScan::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static QanYPerformanceProfiler s_Profiler("QanEISScan::OpenSequentialRead() : 処理時間");
    QanYPerformanceProfilerScope timing(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    m_ScanLock.ExLock(QANZ_HERE);
    m_rcScan = ResolveArea(area, false);
    m_nScanPixelFormat = GetPixelFormat();
    int16_t result = StartScanning(m_rcScan, m_nScanPixelFormat);
    if (result != 0) {
        m_ScanLock.ExUnlock();
        return QANE_REPORT(result, "QanEISScan::OpenSequentialRead");
    }
    result = QanEImageServerFilter::OpenSequentialRead(&m_rcScan, progress);
    if (result == 0) {
        m_nScanLine = m_rcScan.top;
        return 0;
    }
    EndScanning(m_rcScan, m_nScanPixelFormat);
    m_ScanLock.ExUnlock();
    return QANE_REPORT(result, "QanEISScan::OpenSequentialRead");
}

int16_t QanEISScan::GetLine(void* line)
{
    static QanYPerformanceProfiler s_Profiler("QanEISScan::GetLine() : 処理時間");
    static QanYPerformanceProfiler s_SuperProfiler("QanEISScan::GetLine() : SuperClass::GetLine() elapsed time.");
    const bool profiling = QanYPerformanceProfiler::IsProfiling();
    QanYPerformanceProfilerScope timing(profiling ? &s_Profiler : nullptr);
    int16_t result;
    {
        QanYPerformanceProfilerScope inner(profiling ? &s_SuperProfiler : nullptr);
        result = QanEImageServerFilter::GetLine(line);
    }
    if (result != 0)
        return result;
    result = ScanningLine(line, m_rcScan, m_nScanLine, m_nScanPixelFormat);
    if (result != 0)
        return result;
    ++m_nScanLine;
    return 0;
}

int16_t QanEISScan::CloseSequentialRead()
{
    EndScanning(m_rcScan, m_nScanPixelFormat);
    const int16_t result = QanEImageServerFilter::CloseSequentialRead();
    m_ScanLock.ExUnlock();
    return result;
}

int16_t QanEISScan::DoScan(const QanZRect* area, QanZProgress* progress)
{
    // The area is resolved under the scan lock: a scan running on another thread
    // changes the stage's property answers when it closes.
    QanZSemaphoreX::ScopedExLock guard(&m_ScanLock, QANZ_HERE);
    const QanZRect rect = area ? *area : GetValidRect();
    int16_t result = OpenSequentialRead(&rect, progress);
    if (result != 0)
        return result;
    QanZBuffer<uint8_t> buffer;
    const int64_t bytes = static_cast<int64_t>(rect.right - rect.left) * GetBytesPerPixel();
    if (rect.bottom > rect.top && rect.right > rect.left) {
        if (bytes <= 0 || bytes > INT32_MAX || !buffer.Alloc(static_cast<int32_t>(bytes), true))
            result = -1;
    }
    for (int32_t y = rect.top; result == 0 && y < rect.bottom; ++y) {
        if (progress && progress->IsCancelled()) {
            result = 1;
            break;
        }
        result = GetLine(buffer.GetData());
    }
    CloseSequentialRead();
    return result;
}

// --- Image-function scan --------------------------------------------------------------

int16_t QanEISScanF::SetFunction(QanFBase* function, void* param)
{
    if (function && GetBitsPerPixel() > 0) {
        const int16_t check = function->CheckBitsPerPixel(GetBitsPerPixel());
        if (check != 0)
            return check;
    }
    m_pFunction = function;
    m_pFunctionParam = param;
    return 0;
}

int16_t QanEISScanF::SetSrc(QanEImageServer* source)
{
    if (source && m_pFunction) {
        const int16_t check = m_pFunction->CheckBitsPerPixel(source->GetBitsPerPixel());
        if (check != 0)
            return check;
    }
    return QanEImageServerFilter::SetSrc(source);
}

int16_t QanEISScanF::ReadLine(void* context, void* buffer)
{
    if (!context)
        return -1;
    return static_cast<QanEISScanF*>(context)->GetLine(buffer);
}

int16_t QanEISScanF::DoScan(const QanZRect* area, QanZProgress* progress)
{
    QanZSemaphoreX::ScopedExLock guard(&m_ScanLock, QANZ_HERE);
    if (!m_pFunction)
        return -1;
    const QanZRect image = GetImageRect();
    const QanZRect rect = ResolveArea(area, false);
    int16_t result = OpenSequentialRead(&rect, progress);
    if (result != 0)
        return result;
    _QanFImageInfo info;
    QanFInitImageInfo(&info);
    info.x = rect.left;
    info.y = rect.top;
    info.width = rect.right - rect.left;
    info.height = rect.bottom - rect.top;
    info.reserved0 = 0;
    info.reserved1 = 0;
    info.bitsPerPixel = GetBitsPerPixel();
    info.fullWidth = image.right - image.left;
    info.fullHeight = image.bottom - image.top;
    info.accessKind = 0;
    info.refuse = 0;
    result = m_pFunction->Initialize(nullptr);
    if (result == 0)
        result = m_pFunction->Scan(&info, &QanEISScanF::ReadLine, this, m_pFunctionParam, 1);
    m_pFunction->End();
    CloseSequentialRead();
    return result;
}
