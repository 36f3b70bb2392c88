#include "qanbasiclibs/qanz/math/QanZBSEnvRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

QanZBSEnvRecord::~QanZBSEnvRecord()
{
    DeleteFaces();
}

void QanZBSEnvRecord::DeleteFaces()
{
    for (QanZTccb*& face : m_pFaces) {
        if (face)
            face->DeleteSelf();
        face = nullptr;
    }
}

int16_t QanZBSEnvRecord::Release()
{
    if (m_RefCount <= 0)
        return -1;
    if (m_RefCount == 1) {
        delete this;
        return 0;
    }
    --m_RefCount;
    return 0;
}

int16_t QanZBSEnvRecord::SetFaces(QanZTccb* const faces[kFaceCount])
{
    DeleteFaces();
    for (int i = 0; i < kFaceCount; ++i)
        m_pFaces[i] = faces && faces[i] ? faces[i]->Dup() : nullptr;
    return 0;
}

int16_t QanZBSEnvRecord::SetEntries(const void* entries, int32_t count)
{
    m_Buffers.DeleteFunc();
    m_pEntries = nullptr;
    m_EntryCount = 0;
    if (count < 1 || !entries)
        return 0;
    int32_t bytes = 0;
    if (__builtin_mul_overflow(count, kEntryBytes, &bytes))
        return -1;
    uint8_t* table = m_Buffers.Allocate(bytes, true, -1);
    if (!table)
        return -1;
    std::memcpy(table, entries, static_cast<size_t>(bytes));
    m_pEntries = table;
    m_EntryCount = count;
    return 0;
}

int16_t QanZBSEnvRecord::GetColor(double x, double y, double z, double rgb[3]) const
{
    QanZTccb* reference = m_pFaces[kMinusY];
    if (!reference)
        return -1;
    QanZRect size;
    reference->GetImageRect(&size);
    const double g = std::min(static_cast<int64_t>(size.right) - size.left,
                              static_cast<int64_t>(size.bottom) - size.top) /
                     2;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const double az = std::fabs(z);
    int face;
    double u;
    double v;
    if (az >= ax && az >= ay) {
        if (az == 0.0)
            return -1;
        face = z > 0 ? kPlusZ : kMinusZ;
        u = x * g / az + g;
        v = y * g / az + g;
    } else if (ax <= ay) {
        face = y > 0 ? kPlusY : kMinusY;
        u = x * g / ay + g;
        v = g - z * g / ay;
    } else {
        face = x > 0 ? kPlusX : kMinusX;
        u = y * g / ax + g;
        v = g - z * g / ax;
    }
    QanZTccb* image = m_pFaces[face];
    if (!image || image->GetPixelSize() < 3 || !std::isfinite(u) || !std::isfinite(v))
        return -1;
    QanZRect rect;
    image->GetImageRect(&rect);
    // A direction on a face's edge gives u or v = 2g, one pixel beyond the face:
    // the edge pixel is read instead.
    const int64_t last = std::max<int64_t>(static_cast<int64_t>(2 * g) - 1, 0);
    const int64_t iu = std::clamp<int64_t>(static_cast<int64_t>(u), 0, last);
    const int64_t iv = std::clamp<int64_t>(static_cast<int64_t>(v), 0, last);
    std::vector<uint8_t> pixel(static_cast<size_t>(image->GetPixelSize()));
    if (image->GetPixel(static_cast<int32_t>(rect.left + iu), static_cast<int32_t>(rect.top + iv), pixel.data()) != 0)
        return -1;
    for (int i = 0; i < 3; ++i)
        rgb[i] = pixel[static_cast<size_t>(i)] / 255.0;
    return 0;
}
