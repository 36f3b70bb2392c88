// The blocks a file carries beside its IFDs: the thumbnail of IFD 1 with the
// tags that describe it, the IPTC record, the ICC profile, the XMP packet and the
// private APP segments.
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

// Copies the buffer's valid bytes into out; an empty source empties out. False
// when out cannot be allocated (it is then empty).
bool CopyBytes(QanZBufferINT8U& out, const QanZBufferINT8U& source)
{
    out = source;
    return source.GetValidCount() == 0 || out.GetData() != nullptr;
}

bool IsEmpty(const QanZBufferINT8U* buffer)
{
    return !buffer || !buffer->GetData() || buffer->GetValidCount() < 1;
}

} // namespace

// --- Thumbnail ------------------------------------------------------------------

int32_t QanZTiffExif::GetThumbnailSize()
{
    return m_Thumbnail.GetData() ? m_Thumbnail.GetValidCount() : 0;
}

bool QanZTiffExif::HasThumbnail()
{
    return GetIFDCount() >= 2 && m_bThumbnailEnabled && GetThumbnailSize() > 0;
}

bool QanZTiffExif::HasJpegThumbnail()
{
    return m_bThumbnailJpeg && HasThumbnail();
}

bool QanZTiffExif::HasTiffThumbnail()
{
    return !m_bThumbnailJpeg && HasThumbnail();
}

int16_t QanZTiffExif::GetJpegThumbnail(QanZBufferINT8U& out)
{
    if (GetThumbnailSize() < 1 || !m_bThumbnailJpeg)
        return -1;
    return CopyBytes(out, m_Thumbnail) ? 0 : -1;
}

int16_t QanZTiffExif::GetTiffThumbnail(QanZBufferINT8U& out, int32_t* width, int32_t* height)
{
    if (GetThumbnailSize() < 1 || m_bThumbnailJpeg)
        return -1;
    if (!CopyBytes(out, m_Thumbnail))
        return -1;
    if (width)
        *width = m_nThumbnailWidth;
    if (height)
        *height = m_nThumbnailHeight;
    return 0;
}

int16_t QanZTiffExif::SetThumbnail(const QanZBufferINT8U* jpeg, int32_t xResolution, int32_t yResolution)
{
    if (IsEmpty(jpeg)) {
        m_Thumbnail.DeleteFunc();
        return 0;
    }
    if (GetIFDCount() < 1)
        return -1;
    // Every tag is made before IFD 1 changes, so that a failure leaves it whole.
    QanZTiffExifTag tags[6];
    if (tags[0].SetLONG(kTagJPEGInterchangeFormat, 0u) != 0 ||
        tags[1].SetLONG(kTagJPEGInterchangeFormatLength, static_cast<uint32_t>(jpeg->GetValidCount())) != 0 ||
        tags[2].SetRATIONAL(kTagXResolution, static_cast<uint32_t>(xResolution), 1) != 0 ||
        tags[3].SetRATIONAL(kTagYResolution, static_cast<uint32_t>(yResolution), 1) != 0 ||
        tags[4].SetSHORT(kTagResolutionUnit, 2) != 0 || tags[5].SetSHORT(kTagCompression, 6) != 0)
        return -1;
    QanZBufferINT8U bytes;
    if (!CopyBytes(bytes, *jpeg))
        return -1;
    if (GetIFDCount() == 1 && InsertIFD(QanZTiffExifIFD(), -1) != 0)
        return -1;
    QanZTiffExifIFD* ifd1 = IFDAt(kListMain, 1);
    SetThumbnailEnabled(true);
    m_Thumbnail = bytes;
    // The tags of an uncompressed image.
    static constexpr uint16_t kStripTags[] = {256, 257, 258, 262, 273, 277, 278, 279, 284, 530};
    for (uint16_t id : kStripTags) {
        while (ifd1->DeleteTag(id) == 0) {
        }
    }
    for (const QanZTiffExifTag& tag : tags)
        ifd1->SetTag(tag);
    m_bThumbnailJpeg = true;
    return 0;
}

int16_t QanZTiffExif::SetTiffThumbnail(const QanZBufferINT8U* rgb, int32_t width, int32_t height,
                                       int32_t xResolution, int32_t yResolution)
{
    if (IsEmpty(rgb)) {
        m_Thumbnail.DeleteFunc();
        return 0;
    }
    if (GetIFDCount() < 1)
        return -1;
    if (width < 1 || height < 1 || static_cast<int64_t>(width) * 3 > UINT32_MAX)
        return -1;
    QanZTiffExifIFD* existing = IFDAt(kListMain, 1);
    // Every tag is made before IFD 1 changes, so that a failure leaves it whole.
    std::vector<QanZTiffExifTag> tags(10);
    const uint16_t bits[3] = {8, 8, 8};
    std::vector<uint32_t> zeros(static_cast<size_t>(height), 0);
    std::vector<uint32_t> counts(static_cast<size_t>(height),
                                 static_cast<uint32_t>((24 * static_cast<int64_t>(width) + 7) / 8));
    if (tags[0].SetLONG(kTagImageWidth, static_cast<uint32_t>(width)) != 0 ||
        tags[1].SetLONG(kTagImageLength, static_cast<uint32_t>(height)) != 0 ||
        tags[2].SetSHORT(kTagBitsPerSample, bits, 3) != 0 || tags[3].SetSHORT(kTagCompression, 1) != 0 ||
        tags[4].SetSHORT(kTagPhotometricInterpretation, 2) != 0 ||
        tags[5].SetLONG(kTagStripOffsets, zeros.data(), height) != 0 ||
        tags[6].SetSHORT(kTagSamplesPerPixel, 3) != 0 || tags[7].SetLONG(kTagRowsPerStrip, 1u) != 0 ||
        tags[8].SetLONG(kTagStripByteCounts, counts.data(), height) != 0 ||
        tags[9].SetSHORT(kTagPlanarConfiguration, 1) != 0)
        return -1;
    const bool keepResolution = (xResolution < 0 || yResolution < 0) && existing &&
                                existing->FindTag(nullptr, kTagXResolution, nullptr) == 0 &&
                                existing->FindTag(nullptr, kTagYResolution, nullptr) == 0 &&
                                existing->FindTag(nullptr, kTagResolutionUnit, nullptr) == 0;
    if (!keepResolution) {
        const bool given = xResolution >= 0 && yResolution >= 0;
        tags.resize(13);
        if (tags[10].SetRATIONAL(kTagXResolution, static_cast<uint32_t>(given ? xResolution : 72), 1) != 0 ||
            tags[11].SetRATIONAL(kTagYResolution, static_cast<uint32_t>(given ? yResolution : 72), 1) != 0 ||
            tags[12].SetSHORT(kTagResolutionUnit, 2) != 0)
            return -1;
    }
    QanZBufferINT8U bytes;
    if (!CopyBytes(bytes, *rgb))
        return -1;
    if (GetIFDCount() == 1 && InsertIFD(QanZTiffExifIFD(), -1) != 0)
        return -1;
    QanZTiffExifIFD* ifd1 = IFDAt(kListMain, 1);
    SetThumbnailEnabled(true);
    m_Thumbnail = bytes;
    // The tags of a JPEG thumbnail and of YCbCr data.
    static constexpr uint16_t kJpegTags[] = {513, 514, 529, 530, 531, 274};
    for (uint16_t id : kJpegTags) {
        while (ifd1->DeleteTag(id) == 0) {
        }
    }
    for (const QanZTiffExifTag& tag : tags)
        ifd1->SetTag(tag);
    m_bThumbnailJpeg = false;
    m_nThumbnailWidth = width;
    m_nThumbnailHeight = height;
    return 0;
}

// --- IPTC and ICC -------------------------------------------------------------------

QanZIptcRecord* QanZTiffExif::GetIptc()
{
    return m_pIptc ? m_pIptc->Clone() : nullptr;
}

int16_t QanZTiffExif::SetIptc(const QanZIptcRecord* record)
{
    delete m_pIptc;
    m_pIptc = nullptr;
    if (!record)
        return 0;
    m_pIptc = record->Clone();
    return m_pIptc ? 0 : -1;
}

bool QanZTiffExif::IsIptcAsLong()
{
    return m_bIptcAsLong;
}

int16_t QanZTiffExif::SetIptcAsLong(bool asLong)
{
    m_bIptcAsLong = asLong;
    return 0;
}

QanZBufferINT8U* QanZTiffExif::GetBuffer()
{
    return IsEmpty(&m_IccProfile) ? nullptr : &m_IccProfile;
}

int16_t QanZTiffExif::SetBuffer(const QanZBufferINT8U* profile)
{
    if (IsEmpty(profile)) {
        m_IccProfile.DeleteFunc();
        return 0;
    }
    return CopyBytes(m_IccProfile, *profile) ? 0 : -1;
}

int16_t QanZTiffExif::SetBuffer(const void* data, int32_t length)
{
    if (!data || length <= 0) {
        m_IccProfile.DeleteFunc();
        return 0;
    }
    if (!m_IccProfile.Alloc(length, true))
        return -1;
    std::memcpy(m_IccProfile.GetData(), data, static_cast<size_t>(length));
    return 0;
}

QanZColorProfile* QanZTiffExif::GetToneCurve()
{
    return &m_ColorProfile;
}

int16_t QanZTiffExif::SetToneCurve(const QanZColorProfile* profile)
{
    if (profile)
        m_ColorProfile = *profile;
    else
        m_ColorProfile.Reset();
    return 0;
}

// --- XMP and private segments ---------------------------------------------------------

QanZBufferINT8U& QanZTiffExif::SetXmpSegment(const QanZBufferINT8U& packet)
{
    if (&packet != &m_XmpSegment) {
        if (IsEmpty(&packet))
            m_XmpSegment.DeleteFunc();
        else
            CopyBytes(m_XmpSegment, packet);
    }
    return m_XmpSegment;
}

bool QanZTiffExif::HasXmpSegment()
{
    return !IsEmpty(&m_XmpSegment);
}

int16_t QanZTiffExif::GetCamYYSegment(QanZBufferINT8U* out)
{
    if (!out || IsEmpty(&m_CamYYSegment))
        return -1;
    return CopyBytes(*out, m_CamYYSegment) ? 0 : -1;
}

int16_t QanZTiffExif::GetCamCCSegment(QanZBufferINT8U* out)
{
    if (!out || IsEmpty(&m_CamCCSegment))
        return -1;
    return CopyBytes(*out, m_CamCCSegment) ? 0 : -1;
}
