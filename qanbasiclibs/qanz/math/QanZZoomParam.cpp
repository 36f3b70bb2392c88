#include "qanbasiclibs/qanz/math/QanZZoomParam.h"

#include <algorithm>
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZRecordIO.h"

namespace {

// Bias of every mapping to int: 0.01 plus the library tolerance.
constexpr double kMapBias = 0.01 + QanZMath::DefaultTolerance;

// floor(v + bias) + offset, saturated. Arguments arrive as doubles so that
// int32 sums and differences (right - 1, x - offset) cannot overflow.
int32_t MapFloor(double v, double offset)
{
    return QanZMath::SaturateToInt32(std::floor(v + kMapBias) + offset);
}

} // namespace

QanZZoomParam::QanZZoomParam()
{
    SetScale();
    SetOffset();
}

void QanZZoomParam::SetScale()
{
    m_FixedScale = QanZMath::Round(m_ScaleX * 65536.0);
    m_FixedInverse = QanZMath::Round(65536.0 / m_ScaleX);
}

void QanZZoomParam::SetOffset()
{
    m_IntOffsetX = QanZMath::Round(m_OffsetX);
    m_IntOffsetY = QanZMath::Round(m_OffsetY);
}

QanZZoomParam& QanZZoomParam::Init(double scale, int32_t offsetX, int32_t offsetY)
{
    m_OffsetX = 0.0;
    m_OffsetY = 0.0;
    if (!(scale > 0.0)) {
        m_ScaleX = 1.0;
        m_ScaleY = 1.0;
    } else {
        m_ScaleX = scale;
        m_ScaleY = scale;
        m_OffsetX = offsetX;
        m_OffsetY = offsetY;
    }
    SetScale();
    SetOffset();
    return *this;
}

int16_t QanZZoomParam::Set(double scale, const _QANZVECTOR2& offset)
{
    // Also refuses a NaN scale, which would poison every mapping.
    if (!(scale > 0.0))
        return kErrScale;
    m_ScaleX = scale;
    m_ScaleY = scale;
    SetScale();
    m_OffsetX = offset.x;
    m_OffsetY = offset.y;
    SetOffset();
    return 0;
}

int32_t QanZZoomParam::MapX(int32_t x) const
{
    return MapFloor(x * m_ScaleX, m_IntOffsetX);
}

int32_t QanZZoomParam::MapY(int32_t y) const
{
    // Scale x serves both axes.
    return MapFloor(y * m_ScaleX, m_IntOffsetY);
}

QanZRect* QanZZoomParam::MapRect(QanZRect* out, const QanZRect& source) const
{
    const double s = m_ScaleX;
    QanZRect r;
    r.left = MapFloor(source.left * s, m_IntOffsetX);
    r.top = MapFloor(source.top * s, m_IntOffsetY);
    if (m_FixedScale <= 65536) {
        r.right = MapFloor((static_cast<double>(source.right) - 1.0) * s, m_IntOffsetX + 1.0);
        r.bottom = MapFloor((static_cast<double>(source.bottom) - 1.0) * s, m_IntOffsetY + 1.0);
    } else {
        r.right = MapFloor(source.right * s, m_IntOffsetX);
        r.bottom = MapFloor(source.bottom * s, m_IntOffsetY);
    }
    *out = r;
    return out;
}

QanZRect* QanZZoomParam::ConvertRect(QanZRect* out, const QanZRect& display) const
{
    const double s = m_ScaleX;
    const double ox = m_IntOffsetX;
    const double oy = m_IntOffsetY;
    QanZRect r;
    r.left = MapFloor((display.left - ox) / s, 0.0);
    r.top = MapFloor((display.top - oy) / s, 0.0);
    if (m_FixedInverse <= 65536) {
        r.right = MapFloor((display.right - ox - 1.0) / s, 1.0);
        r.bottom = MapFloor((display.bottom - oy - 1.0) / s, 1.0);
    } else {
        r.right = MapFloor((display.right - ox) / s, 0.0);
        r.bottom = MapFloor((display.bottom - oy) / s, 0.0);
    }
    *out = r;
    return out;
}

QanZZoomParam* QanZZoomParam::Compose(QanZZoomParam* out, const QanZZoomParam& second) const
{
    const double s = second.m_ScaleX * m_ScaleX;
    QanZZoomParam result;
    if (s > 0.0) {
        result.m_ScaleX = s;
        result.m_ScaleY = s;
        result.m_OffsetX = second.m_ScaleX * m_OffsetX + second.m_OffsetX;
        result.m_OffsetY = second.m_ScaleX * m_OffsetY + second.m_OffsetY;
        result.SetScale();
        result.SetOffset();
    }
    *out = result;
    return out;
}

int16_t QanZZoomParam::PlaceRect(const QanZRect& source, const QanZRect& destination, double requested,
                                 double maximum, bool cover)
{
    // Sizes and centres in doubles: int32 differences and sums can overflow.
    const double sw = static_cast<double>(source.right) - source.left;
    const double sh = static_cast<double>(source.bottom) - source.top;
    const double dw = static_cast<double>(destination.right) - destination.left;
    const double dh = static_cast<double>(destination.bottom) - destination.top;
    if (sw <= 0.0 || sh <= 0.0 || dw <= 0.0 || dh <= 0.0)
        return kErrEmptyRect;
    const double ratio = cover ? std::max(dh / sh, dw / sw) : std::min(dh / sh, dw / sw);
    const double scale = requested > ratio ? requested : std::min(ratio, maximum);
    if (!(scale > 0.0))
        return kErrScale;
    m_ScaleX = scale;
    m_ScaleY = scale;
    SetScale();
    m_OffsetX = (static_cast<double>(destination.left) + destination.right) * 0.5 -
                (static_cast<double>(source.left) + source.right) * scale * 0.5;
    m_OffsetY = (static_cast<double>(destination.top) + destination.bottom) * 0.5 -
                (static_cast<double>(source.top) + source.bottom) * scale * 0.5;
    SetOffset();
    return 0;
}

int16_t QanZZoomParam::FitRect(const QanZRect& source, const QanZRect& destination, double requested,
                               double maximum)
{
    return PlaceRect(source, destination, requested, maximum, false);
}

int16_t QanZZoomParam::CoverRect(const QanZRect& source, const QanZRect& destination, double requested,
                                 double maximum)
{
    return PlaceRect(source, destination, requested, maximum, true);
}

int16_t QanZZoomParam::FitAndMap(const QanZRect& source, const QanZRect& destination, double requested,
                                 double maximum)
{
    QanZZoomParam fit;
    const int16_t result = fit.FitRect(source, destination, requested, maximum);
    if (result != 0)
        return result;
    QanZRect mapped;
    fit.MapRect(&mapped, source);
    return CoverRect(source, mapped, requested, maximum);
}

template <class Map>
int16_t QanZZoomParam::MakeTable(QanZBuffer<int32_t>& table, int32_t first, int32_t last, Map map)
{
    const int64_t count = static_cast<int64_t>(last) - first + 1;
    if (count <= 0 || count > INT32_MAX)
        return -1;
    int32_t* data = table.Alloc(static_cast<int32_t>(count), true);
    if (!data)
        return -1;
    for (int64_t k = 0; k < count; ++k)
        data[k] = map(static_cast<double>(first + k));
    return 0;
}

int16_t QanZZoomParam::MakeTableX(QanZBuffer<int32_t>& table, int32_t first, int32_t last) const
{
    return MakeTable(table, first, last, [this](double i) { return MapFloor(i * m_ScaleX, m_IntOffsetX); });
}

int16_t QanZZoomParam::MakeTableY(QanZBuffer<int32_t>& table, int32_t first, int32_t last) const
{
    return MakeTable(table, first, last, [this](double i) { return MapFloor(i * m_ScaleX, m_IntOffsetY); });
}

int16_t QanZZoomParam::MakeInverseTableX(QanZBuffer<int32_t>& table, int32_t first, int32_t last) const
{
    return MakeTable(table, first, last,
                     [this](double i) { return MapFloor((i - m_IntOffsetX) / m_ScaleX, 0.0); });
}

int16_t QanZZoomParam::MakeInverseTableY(QanZBuffer<int32_t>& table, int32_t first, int32_t last) const
{
    return MakeTable(table, first, last,
                     [this](double i) { return MapFloor((i - m_IntOffsetY) / m_ScaleX, 0.0); });
}

int16_t QanZZoomParam::WriteTo(QanZFileFormat* file) const
{
    if (!file)
        return -1;
    int64_t p0 = 0;
    int16_t result = file->Tell(&p0);
    if (result != 0)
        return result;
    // The header first with the size of the header alone; the real size is
    // written back once the fields are out.
    uint8_t header[8];
    QanZRecordPut32(header, 0);
    QanZRecordPut32(header + 4, 8);
    uint8_t fields[24];
    QanZRecordPutDouble(fields, m_ScaleX);
    QanZRecordPutDouble(fields + 8, m_OffsetX);
    QanZRecordPutDouble(fields + 16, m_OffsetY);
    if ((result = file->WriteChunkData(header, sizeof header)) != 0 ||
        (result = file->WriteChunkData(fields, sizeof fields)) != 0)
        return result;
    int64_t p1 = 0;
    if ((result = file->Tell(&p1)) != 0 || (result = file->Seek(p0)) != 0)
        return result;
    QanZRecordPut32(header + 4, static_cast<uint32_t>(p1 - p0));
    if ((result = file->WriteChunkData(header, sizeof header)) != 0)
        return result;
    return file->Seek(p1);
}

int16_t QanZZoomParam::ReadFrom(QanZFileFormat* file)
{
    if (!file)
        return -1;
    int64_t p0 = 0;
    int16_t result = file->Tell(&p0);
    if (result != 0)
        return result;
    uint8_t header[8];
    if ((result = file->ReadData(header, sizeof header)) != 0)
        return result;
    const bool bigEndian = file->IsBigEndian();
    const uint32_t version = QanZRecordGet32(header, bigEndian);
    const int64_t size = static_cast<int32_t>(QanZRecordGet32(header + 4, bigEndian));
    // The size comes from the file: it must cover what is read and stay inside
    // the data the record came with.
    const int64_t left = QanZRecordBytesLeft(*file, p0);
    if (size < (version == 0 ? kRecordSize : 8) || (left >= 0 && size > left))
        return kErrRecord;
    int16_t readResult = 0;
    if (version == 0) {
        uint8_t fields[24] = {};
        readResult = file->ReadData(fields, sizeof fields);
        const double scale = QanZRecordGetDouble(fields, bigEndian);
        if (readResult == 0 && scale > 0.0) {
            m_ScaleX = scale;
            m_ScaleY = scale;
            SetScale();
            m_OffsetX = QanZRecordGetDouble(fields + 8, bigEndian);
            m_OffsetY = QanZRecordGetDouble(fields + 16, bigEndian);
            SetOffset();
        }
    }
    result = file->Seek(p0 + size);
    return readResult != 0 ? readResult : result;
}

QanZRectW* QanZZoomParam::ConvertRectW(QanZRectW* out, const QanZRectW& source) const
{
    if (!out)
        return out;
    out->left = source.left * m_ScaleX + m_OffsetX;
    out->top = source.top * m_ScaleX + m_OffsetY;
    out->right = source.right * m_ScaleX + m_OffsetX;
    out->bottom = source.bottom * m_ScaleX + m_OffsetY;
    return out;
}

QanZRectW* QanZZoomParam::MapRectToSource(QanZRectW* out, const QanZRectW& display) const
{
    if (!out)
        return out;
    out->left = (display.left - m_OffsetX) / m_ScaleX;
    out->top = (display.top - m_OffsetY) / m_ScaleX;
    out->right = (display.right - m_OffsetX) / m_ScaleX;
    out->bottom = (display.bottom - m_OffsetY) / m_ScaleX;
    return out;
}

QanZZoomParam* QanZZoomParam::Relative(QanZZoomParam* out, const QanZZoomParam& a, const QanZZoomParam& b)
{
    if (!out)
        return out;
    const double scale = b.m_ScaleX != 0.0 ? a.m_ScaleX / b.m_ScaleX : 0.0;
    QanZZoomParam r;
    if (scale > 0.0) {
        r.m_ScaleX = r.m_ScaleY = scale;
        r.m_OffsetX = a.m_OffsetX - b.m_OffsetX * scale;
        r.m_OffsetY = a.m_OffsetY - b.m_OffsetY * scale;
        r.SetScale();
        r.SetOffset();
    }
    *out = r;
    return out;
}
