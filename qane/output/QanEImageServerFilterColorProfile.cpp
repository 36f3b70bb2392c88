#include "qane/output/QanEImageServerFilterColorProfile.h"

#include <new>

#include "qane/server/QanEImageServerFilterBackEnd.h"
#include "qane/server/QanEImageServerFilterFrontEnd.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

int16_t QanEImageServerFilterColorProfile::SetSrc(QanEImageServer* source)
{
    if (source && source->GetPixelFormat() != PF_BGR48)
        return -1;
    return QanEImageServerFilter::SetSrc(source);
}

int16_t QanEImageServerFilterColorProfile::SetColorProfile(const QanZColorProfile& profile)
{
    m_Profile = profile;
    return 0;
}

QanZColorProfile* QanEImageServerFilterColorProfile::GetColorProfile() const
{
    return new (std::nothrow) QanZColorProfile(m_Profile);
}

int16_t QanEImageServerFilterColorProfile::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_OwnLock.ExLock(QANZ_HERE);
    m_Profile.SetGamma(1.0, 65535.0, nullptr, 100.0, 1.0, 1.0, 1.0);
    const int16_t r = QanEImageServerFilter::OpenSequentialRead(area, progress);
    if (r != 0) {
        m_OwnLock.ExUnlock();
        return QANE_REPORT(r, "QanEISFilterColorProfile");
    }
    return 0;
}

int16_t QanEImageServerFilterColorProfile::GetLine(void* row)
{
    const int16_t r = QanEImageServerFilter::GetLine(row);
    if (r != 0)
        return r;
    const QanZRect area = GetSrcArea();
    if (row && m_Profile.m_bBalanceMatrix)
        m_Profile.ApplyBalanceMatrix(static_cast<uint16_t*>(row), area.right - area.left);
    return 0;
}

int16_t QanEImageServerFilterColorProfile::CloseSequentialRead()
{
    const int16_t r = QanEImageServerFilter::CloseSequentialRead();
    m_Profile.ClearConvertCache();
    m_OwnLock.ExUnlock();
    return r;
}

namespace {

// in-memory server → front end → stage (its source set here) → back end, the
// back end's area copied back into the bitmap.
int16_t RunChain(QanZTccb* bitmap, QanEImageServerFilter* stage)
{
    QanEImageServerTccb memory;
    if (memory.AttachTccb(bitmap, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return -1;
    QanZColorProfile gamma;
    gamma.SetGamma(2.2, 65535.0, nullptr, 100.0, 1.0, 1.0, 1.0);
    QanEImageServerFilterFrontEnd front;
    QanEImageServerFilterBackEnd back;
    front.SetColorProfile(&gamma);
    back.SetColorProfile(&gamma);
    front.SetSrc(&memory);
    if (front.GetPixelFormat() == QanEImageTypeDefine::PF_BGR48)
        stage->SetSrc(&front);
    back.SetWorkPixelFormat(bitmap->GetPixelSize() == 8 ? 64 : 32);
    back.SetSrc(stage);
    int16_t r = back.OpenTccbRead(nullptr, nullptr, nullptr);
    if (r == 0) {
        QanZTccb* result = back.GetTccbReadBitmap();
        if (!result) {
            r = -1;
        } else {
            QanZRect rect(0, 0, 0, 0);
            result->GetImageRect(&rect);
            if (!rect.IsEmpty())
                r = QanZTccbTools::CopyTccbRect(result, rect, QanZPoint(rect.left, rect.top), bitmap);
        }
        back.CloseTccbRead();
    }
    back.SetSrc(nullptr);
    stage->SetSrc(nullptr);
    return r;
}

} // namespace

int16_t QanEApplySaturationToBitmap(QanZTccb* bitmap)
{
    if (!bitmap)
        return -1;
    QanZColorProfile saturation;
    saturation.SetSaturation(2.0);
    QanEImageServerFilterColorProfile stage;
    stage.SetColorProfile(saturation);
    return RunChain(bitmap, &stage);
}

int16_t QanEApplyFilterToBitmap(QanZTccb* bitmap, QanEImageServerFilter* filter)
{
    if (!bitmap || !filter)
        return -1;
    return RunChain(bitmap, filter);
}
