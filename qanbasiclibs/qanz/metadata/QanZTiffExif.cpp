#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

#include <new>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"

namespace {

using IFDElement = QanZTiffExifIFDList::Element;

// The ids of a set read through its links, so that the set may be changed (or be
// the one being changed) while they are applied.
std::vector<int32_t> Snapshot(const QanZListTemplate<int32_t>& set)
{
    std::vector<int32_t> ids;
    ids.reserve(static_cast<size_t>(set.GetCount()));
    for (const QanZListElement* e = set.m_Top.m_Next; e != &set.m_Top; e = e->m_Next)
        ids.push_back(static_cast<const QanZListTemplate<int32_t>::Element*>(e)->m_Data);
    return ids;
}

} // namespace

// --- The tag id set -----------------------------------------------------------------

int32_t QanZTiffExif::QanZTiffExifTagList::Find(int32_t id, int32_t* insertIndex)
{
    int32_t lo = 0;
    int32_t hi = GetCount();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t* element = GetAt(mid);
        if (!element)
            break;
        if (id < *element)
            hi = mid;
        else if (id > *element)
            lo = mid + 1;
        else
            return mid;
    }
    if (insertIndex)
        *insertIndex = hi;
    return -1;
}

int32_t QanZTiffExif::QanZTiffExifTagList::Insert(int32_t id)
{
    int32_t index = 0;
    if (Find(id, &index) >= 0)
        return -1;
    auto* element = new (std::nothrow) Element(id);
    if (!element)
        return -1;
    if (InsertAt(element, index) != 0) {
        delete element;
        return -1;
    }
    return index;
}

bool QanZTiffExif::QanZTiffExifTagList::Remove(int32_t id)
{
    const int32_t index = Find(id, nullptr);
    return index >= 0 && DeleteAt(index) == 0;
}

int32_t QanZTiffExif::QanZTiffExifTagList::AddAll(const QanZTiffExifTagList& other)
{
    const std::vector<int32_t> ids = Snapshot(other);
    return AddAll(ids.data(), static_cast<int32_t>(ids.size()));
}

int32_t QanZTiffExif::QanZTiffExifTagList::AddAll(const int32_t* ids, int32_t n)
{
    for (int32_t i = 0; ids && i < n; ++i)
        Insert(ids[i]);
    return GetCount();
}

int32_t QanZTiffExif::QanZTiffExifTagList::RemoveAll(const QanZTiffExifTagList& other)
{
    const std::vector<int32_t> ids = Snapshot(other);
    return RemoveAll(ids.data(), static_cast<int32_t>(ids.size()));
}

int32_t QanZTiffExif::QanZTiffExifTagList::RemoveAll(const int32_t* ids, int32_t n)
{
    for (int32_t i = 0; ids && i < n; ++i)
        Remove(ids[i]);
    return GetCount();
}

// --- Construction and copies --------------------------------------------------------

QanZTiffExif::QanZTiffExif() = default;

QanZTiffExif::QanZTiffExif(const QanZTiffExif& other) : QanZTiffExifBasicFunctions(), QanZObjContents(other)
{
    CopyCommon(other);
    m_nFileKind = other.m_nFileKind;
    m_nRawFileKind = other.m_nRawFileKind;
}

QanZTiffExif::~QanZTiffExif()
{
    delete m_pIptc;
    m_pIptc = nullptr;
}

int16_t QanZTiffExif::CopyIFDList(QanZTiffExifIFDList& list, const QanZTiffExifIFDList& source)
{
    if (&list == &source)
        return 0;
    list.DelAll();
    int16_t result = 0;
    for (const QanZListElement* e = source.m_Top.m_Next; e != &source.m_Top; e = e->m_Next) {
        if (!list.AddTail(static_cast<const IFDElement*>(e)->m_Data))
            result = -1;
    }
    return result;
}

int16_t QanZTiffExif::CopyCommon(const QanZTiffExif& source)
{
    int16_t result = 0;
    m_bHasImageData = source.m_bHasImageData;
    m_bImageDataJpeg = source.m_bImageDataJpeg;
    m_nImageDataWidth = source.m_nImageDataWidth;
    m_nImageDataHeight = source.m_nImageDataHeight;
    m_ImageData = source.m_ImageData;
    m_bThumbnailEnabled = source.m_bThumbnailEnabled;
    m_bThumbnailJpeg = source.m_bThumbnailJpeg;
    m_nThumbnailWidth = source.m_nThumbnailWidth;
    m_nThumbnailHeight = source.m_nThumbnailHeight;
    m_Thumbnail = source.m_Thumbnail;
    delete m_pIptc;
    m_pIptc = source.m_pIptc ? source.m_pIptc->Clone() : nullptr;
    if (source.m_pIptc && !m_pIptc)
        result = -1;
    m_bIptcAsLong = source.m_bIptcAsLong;
    m_pUserData = source.m_pUserData;
    m_IccProfile = source.m_IccProfile;
    m_XmpSegment = source.m_XmpSegment;
    m_CamYYSegment = source.m_CamYYSegment;
    m_CamCCSegment = source.m_CamCCSegment;
    m_bBigEndian = source.m_bBigEndian;
    m_bTiff = source.m_bTiff;
    m_nMagicNumber = source.m_nMagicNumber;
    m_nJpegStart = source.m_nJpegStart;
    m_nExifSegmentStart = source.m_nExifSegmentStart;
    m_nExifSegmentLength = source.m_nExifSegmentLength;
    m_nJpegWidth = source.m_nJpegWidth;
    m_nJpegHeight = source.m_nJpegHeight;
    if (CopyIFDList(m_MainIFDs, source.m_MainIFDs) != 0)
        result = -1;
    if (CopyIFDList(m_ExifIFDs, source.m_ExifIFDs) != 0)
        result = -1;
    if (CopyIFDList(m_InteropIFDs, source.m_InteropIFDs) != 0)
        result = -1;
    if (CopyIFDList(m_SubIFDs, source.m_SubIFDs) != 0)
        result = -1;
    if (CopyIFDList(m_GPSIFDs, source.m_GPSIFDs) != 0)
        result = -1;
    m_nTiffHeaderOffset = source.m_nTiffHeaderOffset;
    m_ColorProfile = source.m_ColorProfile;
    m_bReadInteropIFDs = source.m_bReadInteropIFDs;
    m_bReadSubIFDs = source.m_bReadSubIFDs;
    m_bHasSubIFDImage = source.m_bHasSubIFDImage;
    m_SubIFDImage = source.m_SubIFDImage;
    m_SubIFDImageIFD.Copy(source.m_SubIFDImageIFD);
    m_MakerNoteObject = source.m_MakerNoteObject;
    m_bReadMakerNoteObject = source.m_bReadMakerNoteObject;
    m_bHasExifIFD = source.m_bHasExifIFD;
    return result;
}

int16_t QanZTiffExif::CopyValues(const QanZTiffExif& source)
{
    const int16_t result = this != &source ? CopyCommon(source) : 0;
    m_nFileKind = -1;
    m_nRawFileKind = -1;
    return result;
}

QanZTiffExif* QanZTiffExif::Clone() const
{
    return new (std::nothrow) QanZTiffExif(*this);
}

// --- IFD lists ------------------------------------------------------------------------

int16_t QanZTiffExif::CopyIFDFrom(QanZTiffExifIFDList& list, QanZTiffExifIFD& destination, int32_t index)
{
    if (index < 0 || index >= list.GetCount())
        return -1;
    const QanZTiffExifIFD* ifd = list.GetAt(index);
    if (!ifd)
        return -1;
    destination.Copy(*ifd);
    return 0;
}

int16_t QanZTiffExif::SetIFDIn(QanZTiffExifIFDList& list, const QanZTiffExifIFD& source, int32_t index)
{
    if (index < 0 || index >= list.GetCount())
        return -1;
    QanZTiffExifIFD* ifd = list.GetAt(index);
    if (!ifd)
        return -1;
    ifd->Copy(source);
    return 0;
}

int16_t QanZTiffExif::InsertIFDIn(QanZTiffExifIFDList& list, const QanZTiffExifIFD& source, int32_t index)
{
    const int32_t n = list.GetCount();
    if (index == -1)
        index = n;
    if (index < 0 || index > n)
        return -1;
    auto* element = new (std::nothrow) IFDElement(source);
    if (!element)
        return -1;
    if (list.InsertAt(element, index) != 0) {
        delete element;
        return -1;
    }
    return 0;
}

int16_t QanZTiffExif::CopyIFD(QanZTiffExifIFD& destination, int32_t index)
{
    return CopyIFDFrom(m_MainIFDs, destination, index);
}

int16_t QanZTiffExif::SetIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return SetIFDIn(m_MainIFDs, source, index);
}

int16_t QanZTiffExif::InsertIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return InsertIFDIn(m_MainIFDs, source, index);
}

int16_t QanZTiffExif::CopyExifIFD(QanZTiffExifIFD& destination, int32_t index)
{
    return CopyIFDFrom(m_ExifIFDs, destination, index);
}

int16_t QanZTiffExif::SetExifIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return SetIFDIn(m_ExifIFDs, source, index);
}

int16_t QanZTiffExif::InsertExifIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return InsertIFDIn(m_ExifIFDs, source, index);
}

int16_t QanZTiffExif::CopyInteroperabilityIFD(QanZTiffExifIFD& destination, int32_t index)
{
    return CopyIFDFrom(m_InteropIFDs, destination, index);
}

int16_t QanZTiffExif::SetInteroperabilityIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return SetIFDIn(m_InteropIFDs, source, index);
}

int16_t QanZTiffExif::InsertInteroperabilityIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return InsertIFDIn(m_InteropIFDs, source, index);
}

int16_t QanZTiffExif::CopySubIFD(QanZTiffExifIFD& destination, int32_t index)
{
    return CopyIFDFrom(m_SubIFDs, destination, index);
}

int16_t QanZTiffExif::SetSubIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return SetIFDIn(m_SubIFDs, source, index);
}

int16_t QanZTiffExif::InsertSubIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return InsertIFDIn(m_SubIFDs, source, index);
}

int16_t QanZTiffExif::CopyGPSIFD(QanZTiffExifIFD& destination, int32_t index)
{
    return CopyIFDFrom(m_GPSIFDs, destination, index);
}

int16_t QanZTiffExif::SetGPSIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return SetIFDIn(m_GPSIFDs, source, index);
}

int16_t QanZTiffExif::InsertGPSIFD(const QanZTiffExifIFD& source, int32_t index)
{
    return InsertIFDIn(m_GPSIFDs, source, index);
}

// --- Model attributes ------------------------------------------------------------------

bool QanZTiffExif::HasSecondSubIFDData()
{
    return m_bHasSubIFDImage;
}

int16_t QanZTiffExif::SetSecondSubIFDData(bool flag, const QanZBufferINT8U& data, const QanZTiffExifIFD& ifd)
{
    m_bHasSubIFDImage = flag;
    m_SubIFDImage = data;
    m_SubIFDImageIFD.Copy(ifd);
    return 0;
}

void QanZTiffExif::SetMakerNoteObject(const QanZObjContainer<QanZTiffExif>& object)
{
    m_MakerNoteObject = object;
}

QanZObjContainer<QanZTiffExif>* QanZTiffExif::GetMakerNoteObject()
{
    return &m_MakerNoteObject;
}

const QanZObjContainer<QanZTiffExif>* QanZTiffExif::GetMakerNoteObject() const
{
    return &m_MakerNoteObject;
}

void QanZTiffExif::SetFileKind(int32_t kind)
{
    m_nFileKind = kind;
}

int32_t QanZTiffExif::GetFileKind()
{
    return m_nFileKind;
}

void QanZTiffExif::SetMakerDataKind(int32_t kind)
{
    m_nRawFileKind = kind;
}

int32_t QanZTiffExif::GetMakerDataKind()
{
    return m_nRawFileKind;
}

void QanZTiffExif::SetMakerNotePass(bool pass)
{
    m_bReadMakerNoteObject = pass;
}

bool QanZTiffExif::GetMakerNotePass()
{
    return m_bReadMakerNoteObject;
}

// --- Image size tags -------------------------------------------------------------------

int16_t QanZTiffExif::SetImageSizeTag(uint16_t id, int32_t v, int32_t n, bool subIFD)
{
    if (v <= 0)
        return -1;
    QanZTiffExifIFDList& list = subIFD ? m_SubIFDs : m_MainIFDs;
    if (n < 0 || n >= list.GetCount())
        return -1;
    QanZTiffExifIFD* ifd = list.GetAt(n);
    if (!ifd)
        return -1;
    QanZTiffExifTag tag;
    int16_t result = 0;
    if (ifd->FindTag(&tag, id, nullptr) == 0) {
        if (tag.count < 1 || !tag.HasData())
            return -1;
        if (tag.type == kTypeSHORT && v <= 0xFFFF)
            result = tag.SetSHORT(id, v);
        else if (tag.type == kTypeSHORT || tag.type == kTypeLONG || tag.type == kTypeIFD)
            result = tag.SetLONG(id, static_cast<uint32_t>(v));
        else
            return -1;
    } else {
        result = tag.SetLONG(id, static_cast<uint32_t>(v));
    }
    if (result != 0)
        return -1;
    return ifd->SetTag(tag);
}

int16_t QanZTiffExif::SetImageWidth(int32_t v, int32_t n, bool subIFD)
{
    return SetImageSizeTag(kTagImageWidth, v, n, subIFD);
}

int16_t QanZTiffExif::SetImageLength(int32_t v, int32_t n, bool subIFD)
{
    return SetImageSizeTag(kTagImageLength, v, n, subIFD);
}
