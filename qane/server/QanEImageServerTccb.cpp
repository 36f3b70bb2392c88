#include "qane/server/QanEImageServerTccb.h"

#include <cstring>
#include <new>

#include "qane/engine/QanE.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/math/QanZProgressDivide.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"

namespace {

// Deletes a TCCB through its section when it goes out of scope.
struct TccbDeleter {
    QanZTccb* tccb = nullptr;
    ~TccbDeleter()
    {
        if (tccb)
            tccb->DeleteSelf();
    }
};

} // namespace

QanEImageServerTccb::~QanEImageServerTccb()
{
    m_Reader.Close(nullptr);
    DeleteServed();
}

void QanEImageServerTccb::DeleteServed()
{
    if (m_pTccb) {
        m_pTccb->DeleteSelf();
        m_pTccb = nullptr;
    }
}

QanEImageServer* QanEImageServerTccb::Clone()
{
    QanEImageServerTccb* clone = new (std::nothrow) QanEImageServerTccb;
    if (!clone)
        return nullptr;
    clone->AttachTccb(m_pTccb, nullptr, &m_PixelMinValue, &m_PixelMaxValue, &m_nPixelFormat, &m_nBayerPattern);
    clone->m_rcImage = m_rcImage;
    return clone;
}

int16_t QanEImageServerTccb::AttachTccb(QanZTccb* tccb, const QanZRect* rect, const _QANZPIXEL64* minimum,
                                        const _QANZPIXEL64* maximum, const int32_t* pixelFormat,
                                        const int32_t* bayerPattern)
{
    DeleteServed();
    if (tccb) {
        if (rect) {
            QanZTccbSection* section = tccb->GetSection();
            m_pTccb = section ? section->DupTccbRect(*rect, tccb, true) : nullptr;
        } else {
            m_pTccb = tccb->Dup();
        }
    }
    if (rect) {
        m_rcImage = *rect;
    } else if (m_pTccb) {
        m_pTccb->GetImageRect(&m_rcImage);
        if (m_rcImage.right < m_rcImage.left || m_rcImage.bottom < m_rcImage.top)
            m_rcImage = QanZRect();
    } else {
        m_rcImage = QanZRect();
    }
    const int32_t bits = m_pTccb ? m_pTccb->GetPixelSize() * 8 : 0;
    m_PixelMinValue = minimum ? *minimum : _QANZPIXEL64{0, 0, 0, 0};
    if (maximum) {
        m_PixelMaxValue = *maximum;
    } else {
        const uint16_t v = bits == 8 || bits == 32 ? 255 : bits == 16 || bits == 48 || bits == 64 ? 65535 : 0;
        m_PixelMaxValue = _QANZPIXEL64{v, v, v, v};
    }
    if (pixelFormat)
        m_nPixelFormat = *pixelFormat;
    else if (m_pTccb)
        m_nPixelFormat = bits == 8 || bits == 16 || bits == 32 || bits == 48 || bits == 64 ? bits : 0;
    m_nBayerPattern = bayerPattern ? *bayerPattern : 0;
    return 0;
}

int16_t QanEImageServerTccb::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static constexpr const char* kFunction = "QanEImageServerTccb::OpenSequentialRead";
    m_TccbLock.ExLock(QANZ_HERE);
    int16_t result = m_bOpen || !m_pTccb ? -1 : 0;
    const QanZRect rect = area ? *area : GetValidRect();
    if (result == 0)
        result = m_Reader.Open(m_pTccb, 1, false, &rect);
    if (result == 0) {
        result = StartProgress(progress, rect.bottom - rect.top);
        if (result != 0)
            m_Reader.Close(nullptr);
    }
    if (result == 0) {
        m_nCurrentLine = 0;
        if (!m_LineBuffer64.Alloc(rect.right - rect.left, true)) {
            m_Reader.Close(nullptr);
            EndProgress();
            result = -1;
        }
    }
    if (result != 0) {
        m_TccbLock.ExUnlock();
        return QANE_REPORT(result, kFunction);
    }
    m_bOpen = true;
    return 0;
}

int16_t QanEImageServerTccb::GetLine(void* row)
{
    if (!m_bOpen)
        return -1;
    if (m_pTccb->GetPixelSize() == 8 && GetPixelFormat() == PF_BGR48 && m_bStore48As64) {
        const int16_t step = StepProgress(m_nCurrentLine);
        ++m_nCurrentLine;
        if (step != 0)
            return step;
        _QANZPIXEL64* wide = m_LineBuffer64.GetData();
        const int16_t result = m_Reader.ReadRun(wide);
        if (result == 0 && row) {
            _QANZPIXEL48* out = static_cast<_QANZPIXEL48*>(row);
            const int32_t n = m_Reader.GetRunLength();
            for (int32_t x = 0; x < n; ++x)
                out[x] = _QANZPIXEL48{wide[x].B, wide[x].G, wide[x].R};
        }
        return result;
    }
    const int16_t result = m_Reader.ReadRun(row);
    if (result != 0)
        return result;
    const int16_t step = StepProgress(m_nCurrentLine);
    ++m_nCurrentLine;
    return step;
}

int16_t QanEImageServerTccb::CloseSequentialRead()
{
    if (!m_bOpen)
        return -1;
    const int16_t closed = m_Reader.Close(nullptr);
    const int16_t ended = EndProgress();
    m_LineBuffer64.DeleteFunc();
    m_bOpen = false;
    m_TccbLock.ExUnlock();
    return closed != 0 ? closed : ended;
}

int16_t QanEImageServerTccb::OpenTccbRead(const QanZRect* area, QanZProgress*, QanZRect* rowsRead)
{
    if (rowsRead)
        *rowsRead = area ? *area : GetImageRect();
    return 0;
}

QanZRect QanEImageServerTccb::OrientRect(const QanZRect& rect, int32_t orientation, bool toOrigin)
{
    QanZRect out = rect;
    const int32_t w = rect.right - rect.left;
    const int32_t h = rect.bottom - rect.top;
    if (toOrigin)
        out = QanZRect(0, 0, w, h);
    if (orientation >= 5 && orientation <= 8) {
        out.right = out.left + h;
        out.bottom = out.top + w;
    }
    return out;
}

int16_t QanEImageServerTccb::CopyFromImageServer(QanEImageServer* source, const QanZRect* area, bool readSource,
                                                 QanZProgress* progress, bool applyOrientation, int32_t orientation,
                                                 bool toOrigin, QanZTccb* tccb)
{
    if (!source)
        return -1;
    const _QANZPIXEL64 minimum = source->GetPixelMinValue();
    const _QANZPIXEL64 maximum = source->GetPixelMaxValue();
    const int32_t pixelFormat = source->GetPixelFormat();
    const int32_t pattern = source->GetBayerPattern();
    const QanEImageInfo* sourceInfo = source->GetImageInfo();
    if (!sourceInfo)
        return -1;
    // The source's information is taken over only when the copy succeeds.
    QanZStDeleter<QanEImageInfo> info(sourceInfo->Clone());
    if (!info.Get())
        return -1;
    QanZRect rect;
    if (area) {
        rect = *area;
    } else {
        rect = !readSource && tccb ? *tccb->GetImageRect(&rect) : source->GetValidRect();
        if (!readSource && toOrigin)
            rect = QanZRect(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    }
    int16_t result = 0;
    if (rect.IsEmpty()) {
        TccbDeleter empty{QanE::CreateTccb(4, QanE::kFillPixel32, 4)};
        if (!empty.tccb)
            return -1;
        result = SetImageInfo(info.Get());
        if (result == 0)
            AttachTccb(empty.tccb, &rect, &minimum, &maximum, &pixelFormat, &pattern);
    } else {
        if (applyOrientation)
            orientation = QanZTiffExifBasicFunctions::CombineOrientation(info->GetOrientation(), orientation);
        if (readSource) {
            if (rect.left == 0 && rect.top == 0)
                toOrigin = false;
            if (orientation == 1 && !toOrigin) {
                result = source->OpenTccbRead(&rect, progress, nullptr);
                if (result != 0)
                    return result;
                QanZTccb* read = source->GetTccbReadBitmap();
                if (!read)
                    result = -1;
                if (result == 0)
                    result = SetImageInfo(info.Get());
                if (result == 0)
                    AttachTccb(read, &rect, &minimum, &maximum, &pixelFormat, &pattern);
                source->CloseTccbRead();
            } else {
                result = CopyRows(source, rect, progress, orientation, toOrigin, info.Get(), minimum, maximum,
                                  pixelFormat, pattern);
            }
        } else {
            const QanZRect target = orientation != 1 || toOrigin ? OrientRect(rect, orientation, toOrigin) : rect;
            TccbDeleter empty;
            QanZTccb* served = tccb;
            if (!served) {
                empty.tccb = QanE::CreateTccb(4, QanE::kFillPixel32, 4);
                served = empty.tccb;
                if (!served)
                    return -1;
            }
            result = SetImageInfo(info.Get());
            if (result == 0)
                AttachTccb(served, &target, &minimum, &maximum, &pixelFormat, &pattern);
        }
    }
    if (result == 0) {
        const QanZZoomParam transform = source->GetCoordTransform();
        SetCoordTransform(&transform);
        QanZCacheManKey key;
        if (source->GetCacheManKey(&key, nullptr, nullptr) == 0)
            SetCacheManKey(&key);
    }
    return result;
}

int16_t QanEImageServerTccb::CopyRows(QanEImageServer* source, const QanZRect& rect, QanZProgress* progress,
                                      int32_t orientation, bool toOrigin, const QanEImageInfo* info,
                                      const _QANZPIXEL64& minimum, const _QANZPIXEL64& maximum, int32_t pixelFormat,
                                      int32_t pattern)
{
    const int32_t bpp = source->GetBytesPerPixel();
    if (bpp < 1) {
        // Nothing to copy: success without pixels.
        const int16_t r = SetImageInfo(info);
        if (r == 0 && m_pImageInfo)
            m_pImageInfo->SetOrientation(1);
        return r;
    }
    const int32_t width = rect.right - rect.left;
    QanZBufferINT8U row;
    if (!row.Alloc(width * bpp, true))
        return -1;
    std::memset(row.GetData(), 0, static_cast<size_t>(width) * bpp);
    TccbDeleter temporary{bpp == 4 ? QanE::CreateTccb(4, QanE::kFillPixel32, 4) : QanE::CreateTccb(bpp, nullptr, 0)};
    if (!temporary.tccb)
        return -1;
    int16_t result = StartProgressDivide(progress, rect.bottom - rect.top);
    QanZProgressDivide* divide = m_spProgressDivide.Get();
    if (result == 0)
        result = source->OpenSequentialRead(&rect, divide ? static_cast<QanZProgress*>(divide->GetSlave()) : nullptr);
    const bool opened = result == 0;
    QanZRect target = OrientRect(rect, orientation, toOrigin);
    if (result == 0) {
        QanZTccbPixelsIO writer;
        result = writer.Open(temporary.tccb, orientation, true, &target);
        for (int32_t y = rect.top; result == 0 && y < rect.bottom; ++y) {
            result = SetProgressDividePos(y - rect.top);
            if (result == 0)
                result = source->GetLine(row.GetData());
            if (result == 0)
                result = writer.WriteRun(row.GetData());
        }
        writer.Close(nullptr);
    }
    if (result == 0)
        result = SetImageInfo(info);
    if (result == 0) {
        if (m_pImageInfo)
            m_pImageInfo->SetOrientation(1);
        AttachTccb(temporary.tccb, &target, &minimum, &maximum, &pixelFormat, &pattern);
    }
    if (opened)
        source->CloseSequentialRead();
    EndProgressDivide();
    return result;
}
