#include "qanbasiclibs/qanz/math/QanZArea.h"

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZRecordIO.h"

QanZArea::QanZArea() = default;

QanZArea::QanZArea(const QanZArea& other)
    : QanZObject(), m_Owner(other.m_Owner), m_Rect(other.m_Rect), m_Zoom(other.m_Zoom), m_Version(other.m_Version),
      m_StoredVersion(other.m_StoredVersion)
{
}

QanZArea::~QanZArea() = default;

void QanZArea::SetRect(const QanZRectW& rect)
{
    m_Rect.left = rect.left;
    m_Rect.top = rect.top;
    m_Rect.right = rect.right;
    m_Rect.bottom = rect.bottom;
}

void QanZArea::GetBoundRect(QanZRectW* out) const
{
    if (!out)
        return;
    QanZRectW rect = m_Rect;
    if (m_ZoomRef && m_ZoomRef->m_ScaleX > 0)
        m_ZoomRef->MapRectToSource(&rect, m_Rect);
    m_Zoom.ConvertRectW(out, rect);
}

int32_t QanZArea::GetRowSpans(double y, double* out, int32_t capacity) const
{
    if (!(y >= m_Rect.top && y <= m_Rect.bottom))
        return 0;
    if (capacity < 2 || !out)
        return -1;
    out[0] = m_Rect.left;
    out[1] = m_Rect.right;
    return 2;
}

QanZArea* QanZArea::Clone() const
{
    return new QanZArea(*this);
}

QanZArea QanZArea::Assign(const QanZArea& other)
{
    m_Owner = other.m_Owner;
    m_Version = other.m_Version;
    m_StoredVersion = other.m_StoredVersion;
    m_Zoom = other.m_Zoom;
    SetRect(other.m_Rect);
    return QanZArea(*this);
}

bool QanZArea::Equals(const QanZArea& other) const
{
    return !(m_Rect != other.m_Rect) && m_Zoom.m_IntOffsetX == other.m_Zoom.m_IntOffsetX &&
           m_Zoom.m_IntOffsetY == other.m_Zoom.m_IntOffsetY && m_Zoom.m_FixedScale == other.m_Zoom.m_FixedScale;
}

bool QanZArea::ReleaseZoomRef(bool release)
{
    if (release)
        m_ZoomRef = nullptr;
    return false;
}

int16_t QanZArea::SetZoom(const QanZZoomParam& z, const QanZZoomParam* r)
{
    QanZZoomParam next = z;
    if (r)
        QanZZoomParam::Relative(&next, z, *r);
    const bool changed = next.m_IntOffsetX != m_Zoom.m_IntOffsetX || next.m_IntOffsetY != m_Zoom.m_IntOffsetY ||
                         next.m_FixedScale != m_Zoom.m_FixedScale;
    m_Zoom = next;
    if (changed)
        OnZoomChanged();
    return 0;
}

void QanZArea::GetZoom(QanZZoomParam* out, const QanZZoomParam* o) const
{
    if (!out)
        return;
    if (o)
        m_Zoom.Compose(out, *o);
    else
        *out = m_Zoom;
}

int16_t QanZArea::WriteBody(QanZFileFormat* file)
{
    if (!file)
        return -1;
    if (m_StoredVersion != 0) {
        if (const int16_t result = m_Zoom.WriteTo(file); result != 0)
            return result;
    }
    uint8_t rect[kRectBytes] = {};
    QanZRecordPutDouble(rect + 8, m_Rect.left);
    QanZRecordPutDouble(rect + 16, m_Rect.top);
    QanZRecordPutDouble(rect + 24, m_Rect.right);
    QanZRecordPutDouble(rect + 32, m_Rect.bottom);
    return file->WriteChunkData(rect, sizeof rect);
}

int16_t QanZArea::ReadBody(QanZFileFormat* file)
{
    if (!file)
        return -1;
    if (m_StoredVersion != 0) {
        if (const int16_t result = m_Zoom.ReadFrom(file); result != 0)
            return result;
    }
    uint8_t rect[kRectBytes];
    if (const int16_t result = file->ReadData(rect, sizeof rect); result != 0)
        return result;
    const bool big = file->IsBigEndian();
    m_Rect.left = QanZRecordGetDouble(rect + 8, big);
    m_Rect.top = QanZRecordGetDouble(rect + 16, big);
    m_Rect.right = QanZRecordGetDouble(rect + 24, big);
    m_Rect.bottom = QanZRecordGetDouble(rect + 32, big);
    return 0;
}

int16_t QanZArea::Write(QanZFileFormat* file, bool header)
{
    if (!file)
        return -1;
    if (!header) {
        m_StoredVersion = 0;
        return WriteBody(file);
    }
    int64_t start = 0, end = 0;
    int16_t result = file->Tell(&start);
    if (result != 0)
        return result;
    uint8_t head[kHeaderBytes];
    QanZRecordPut32(head, static_cast<uint32_t>(m_Version));
    QanZRecordPut32(head + 4, kHeaderBytes);
    if ((result = file->WriteChunkData(head, sizeof head)) != 0)
        return result;
    m_StoredVersion = m_Version;
    if ((result = WriteBody(file)) != 0 || (result = file->Tell(&end)) != 0 || (result = file->Seek(start)) != 0)
        return result;
    QanZRecordPut32(head + 4, static_cast<uint32_t>(end - start));
    if ((result = file->WriteChunkData(head, sizeof head)) != 0)
        return result;
    return file->Seek(end);
}

int16_t QanZArea::Read(QanZFileFormat* file, bool header)
{
    m_Owner = nullptr;
    if (!file)
        return -1;
    if (!header) {
        m_StoredVersion = 0;
        return ReadBody(file);
    }
    int64_t start = 0;
    int16_t result = file->Tell(&start);
    if (result != 0)
        return result;
    uint8_t head[kHeaderBytes];
    if ((result = file->ReadData(head, sizeof head)) != 0)
        return result;
    const bool big = file->IsBigEndian();
    const int32_t version = static_cast<int32_t>(QanZRecordGet32(head, big));
    const int64_t length = static_cast<int32_t>(QanZRecordGet32(head + 4, big));
    // The length must cover the header, the zoom sub-record and the rectangle
    // it announces and stay within the data, so that the reader never moves
    // backwards or past its chunk.
    const int64_t needed = kHeaderBytes + (version != 0 ? QanZZoomParam::kRecordSize : 0) + kRectBytes;
    const int64_t left = QanZRecordBytesLeft(*file, start);
    if (length < needed || (left >= 0 && length > left))
        return kErrRecord;
    m_StoredVersion = version;
    if ((result = ReadBody(file)) != 0)
        return result;
    int64_t at = 0;
    if ((result = file->Tell(&at)) != 0)
        return result;
    if (at > start + length)
        return kErrRecord;
    result = file->Seek(start + length);
    OnZoomChanged();
    return result;
}
