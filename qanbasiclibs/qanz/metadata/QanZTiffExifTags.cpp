// The metadata object: construction, kinds, the five IFD lists with their list
// and tag operations, the header fields and the GPS position getters.
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

namespace {

struct KindName {
    int32_t kind;
    const char* name;
};

// Kinds of the family; any other number is "UNKNOWN".
constexpr KindName kKindNames[] = {
    {0, "Base"},         {10, "WithMakerNote"}, {20, "Olympus"},   {30, "Torvex"},     {40, "Mamiya"},
    {50, "Nikon"},       {60, "Minolta"},       {70, "Fuji"},      {80, "Canon"},      {90, "Epson"},
    {100, "Kodak"},      {110, "Panasonic"},    {120, "Sony"},     {121, "Sony ARW"},  {122, "Phase One"},
    {130, "DNG"},        {190, "Hasselblad"},   {200, "Leica"},    {300, "QAN"},
};

std::atomic<QanZMakerNoteFactoryFunc> g_MakerNoteFactory{nullptr};

constexpr uint16_t kTagFocalLengthIn35mmFilm = 41989;
// A real field that is absent.
constexpr double kAbsentDouble = -10000000000.0;

} // namespace

const char* QanZTiffExif::CallMessageFunc(const char* text, QanZTiffExifMessageFunc callback, void* user)
{
    return callback ? callback(text, user) : text;
}

int16_t QanZTiffExif::ReadApp3Segment(QanZStorage*, const uint8_t*)
{
    return 0;
}

int16_t QanZTiffExif::ReadApp7Segment(QanZStorage*, const uint8_t*)
{
    return 0;
}

int16_t QanZTiffExif::PrepareIFDRead(QanZTiffExifIFD*, int32_t, int32_t)
{
    return 0;
}

int32_t QanZTiffExif::GetKind()
{
    return kKindBase;
}

const char* QanZTiffExif::GetKindName()
{
    const int32_t kind = GetKind();
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind)
            return entry.name;
    }
    return "UNKNOWN";
}

int16_t QanZTiffExif::SetThumbnailEnabled(bool enabled)
{
    m_bThumbnailEnabled = enabled;
    return 0;
}

int16_t QanZTiffExif::SetUserData(void* user)
{
    m_pUserData = user;
    return 0;
}

void* QanZTiffExif::GetUserData()
{
    return m_pUserData;
}

// --- Lists -----------------------------------------------------------------------

QanZTiffExifIFDList* QanZTiffExif::ListOf(int32_t listKind)
{
    switch (listKind) {
    case kListMain:
        return &m_MainIFDs;
    case kListExif:
        return &m_ExifIFDs;
    case kListInterop:
        return &m_InteropIFDs;
    case kListSub:
        return &m_SubIFDs;
    case kListGPS:
        return &m_GPSIFDs;
    default:
        return nullptr;
    }
}

QanZTiffExifIFD* QanZTiffExif::IFDAt(int32_t listKind, int32_t n)
{
    QanZTiffExifIFDList* list = ListOf(listKind);
    if (!list || n < 0 || n >= list->GetCount())
        return nullptr;
    return list->GetAt(n);
}

int32_t QanZTiffExif::IFDCountOf(int32_t listKind)
{
    QanZTiffExifIFDList* list = ListOf(listKind);
    return list ? list->GetCount() : 0;
}

int16_t QanZTiffExif::DeleteIFDOf(int32_t listKind, int32_t n)
{
    QanZTiffExifIFDList* list = ListOf(listKind);
    if (!list || n < 0 || n >= list->GetCount())
        return -1;
    return list->DeleteAt(n) == 0 ? 0 : -1;
}

int16_t QanZTiffExif::DeleteAllIFDsOf(int32_t listKind)
{
    if (QanZTiffExifIFDList* list = ListOf(listKind))
        list->DelAll();
    return 0;
}

QanZTiffExifIFD* QanZTiffExif::IFDWithHeaderOffsetOf(int32_t listKind, int32_t* headerOffset, int32_t n)
{
    QanZTiffExifIFD* ifd = IFDAt(listKind, n);
    if (ifd && headerOffset)
        *headerOffset = m_nTiffHeaderOffset;
    return ifd;
}

QanZTiffExifIFD* QanZTiffExif::GetIFD(int32_t* headerOffset, int32_t n)
{
    return IFDWithHeaderOffsetOf(kListMain, headerOffset, n);
}

int16_t QanZTiffExif::DeleteIFD(int32_t n)
{
    return DeleteIFDOf(kListMain, n);
}

int16_t QanZTiffExif::DeleteAllIFDs()
{
    return DeleteAllIFDsOf(kListMain);
}

QanZTiffExifIFD* QanZTiffExif::GetExifIFD(int32_t* headerOffset, int32_t n)
{
    return IFDWithHeaderOffsetOf(kListExif, headerOffset, n);
}

int16_t QanZTiffExif::DeleteExifIFD(int32_t n)
{
    return DeleteIFDOf(kListExif, n);
}

int16_t QanZTiffExif::DeleteAllExifIFDs()
{
    return DeleteAllIFDsOf(kListExif);
}

QanZTiffExifIFD* QanZTiffExif::GetInteropIFD(int32_t* headerOffset, int32_t n)
{
    return IFDWithHeaderOffsetOf(kListInterop, headerOffset, n);
}

int16_t QanZTiffExif::DeleteInteropIFD(int32_t n)
{
    return DeleteIFDOf(kListInterop, n);
}

int16_t QanZTiffExif::DeleteAllInteropIFDs()
{
    return DeleteAllIFDsOf(kListInterop);
}

QanZTiffExifIFD* QanZTiffExif::GetSubIFD(int32_t* headerOffset, int32_t n)
{
    return IFDWithHeaderOffsetOf(kListSub, headerOffset, n);
}

int16_t QanZTiffExif::DeleteSubIFD(int32_t n)
{
    return DeleteIFDOf(kListSub, n);
}

int16_t QanZTiffExif::DeleteAllSubIFDs()
{
    return DeleteAllIFDsOf(kListSub);
}

QanZTiffExifIFD* QanZTiffExif::GetGPSIFD(int32_t* headerOffset, int32_t n)
{
    return IFDWithHeaderOffsetOf(kListGPS, headerOffset, n);
}

int16_t QanZTiffExif::DeleteGPSIFD(int32_t n)
{
    return DeleteIFDOf(kListGPS, n);
}

int16_t QanZTiffExif::DeleteAllGPSIFDs()
{
    return DeleteAllIFDsOf(kListGPS);
}

int16_t QanZTiffExif::DeleteAll()
{
    DeleteAllIFDs();
    DeleteAllExifIFDs();
    DeleteAllInteropIFDs();
    DeleteAllSubIFDs();
    DeleteAllGPSIFDs();
    return 0;
}

// --- Header ---------------------------------------------------------------------

bool QanZTiffExif::IsBigEndian()
{
    return m_bBigEndian;
}

int16_t QanZTiffExif::SetBigEndian(bool bigEndian)
{
    if (bigEndian != m_bBigEndian) {
        // A UNICODE UserComment holds UTF-16 in the file's byte order: its units
        // follow the order the file will be written in.
        static constexpr uint8_t kUnicodeHeader[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
        QanZTiffExifTag comment;
        if (GetExifTag(&comment, 0, kTagUserComment, nullptr) == 0 && comment.type == kTypeUNDEFINED &&
            comment.value.GetData() && comment.value.GetValidCount() >= 10 &&
            std::memcmp(comment.value.GetData(), kUnicodeHeader, sizeof kUnicodeHeader) == 0) {
            uint8_t* bytes = comment.value.GetData();
            const int32_t units = (comment.value.GetValidCount() - 8) / 2;
            for (int32_t i = 0; i < units; ++i)
                std::swap(bytes[8 + 2 * i], bytes[8 + 2 * i + 1]);
            SetExifTag(comment, 0);
        }
    }
    m_bBigEndian = bigEndian;
    return 0;
}

bool QanZTiffExif::IsTiff()
{
    return m_bTiff;
}

int16_t QanZTiffExif::SetTiff(bool tiff)
{
    m_bTiff = tiff;
    return 0;
}

uint16_t QanZTiffExif::GetMagicNumber()
{
    return m_nMagicNumber;
}

int16_t QanZTiffExif::SetMagicNumber(uint16_t magic)
{
    m_nMagicNumber = magic;
    return 0;
}

int32_t QanZTiffExif::GetTiffHeaderOffset()
{
    return m_nTiffHeaderOffset;
}

// --- Tags ------------------------------------------------------------------------

template <typename R, typename Op>
R QanZTiffExif::OnIFDOf(int32_t listKind, int32_t n, Op op)
{
    QanZTiffExifIFD* ifd = IFDAt(listKind, n);
    if (!ifd)
        return -1;
    return op(*ifd);
}

int32_t QanZTiffExif::TagCountOf(int32_t listKind, int32_t n)
{
    return OnIFDOf<int32_t>(listKind, n, [&](QanZTiffExifIFD& ifd) { return ifd.entryCount; });
}

int16_t QanZTiffExif::GetTagAtOf(int32_t listKind, QanZTiffExifTag& out, int32_t n, int32_t i)
{
    return OnIFDOf<int16_t>(listKind, n, [&](QanZTiffExifIFD& ifd) { return ifd.GetTagAt(out, i); });
}

int16_t QanZTiffExif::SetTagAtOf(int32_t listKind, const QanZTiffExifTag& tag, int32_t n, int32_t i)
{
    return OnIFDOf<int16_t>(listKind, n, [&](QanZTiffExifIFD& ifd) { return ifd.SetTagAt(tag, i); });
}

int16_t QanZTiffExif::GetTagOf(int32_t listKind, QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index)
{
    return OnIFDOf<int16_t>(listKind, n, [&](QanZTiffExifIFD& ifd) { return ifd.FindTag(out, id, index); });
}

int16_t QanZTiffExif::SetTagOf(int32_t listKind, const QanZTiffExifTag& tag, int32_t n)
{
    return OnIFDOf<int16_t>(listKind, n, [&](QanZTiffExifIFD& ifd) { return ifd.SetTag(tag); });
}

int16_t QanZTiffExif::AddTagOf(int32_t listKind, const QanZTiffExifTag& tag, int32_t n)
{
    return OnIFDOf<int16_t>(listKind, n, [&](QanZTiffExifIFD& ifd) { return ifd.AddTag(tag); });
}

int16_t QanZTiffExif::DeleteTagAtOf(int32_t listKind, int32_t n, int32_t i)
{
    return OnIFDOf<int16_t>(listKind, n, [&](QanZTiffExifIFD& ifd) { return ifd.DeleteTagAt(i); });
}

int16_t QanZTiffExif::DeleteTagOf(int32_t listKind, int32_t n, uint16_t id)
{
    return OnIFDOf<int16_t>(listKind, n, [&](QanZTiffExifIFD& ifd) { return ifd.DeleteTag(id); });
}

int16_t QanZTiffExif::GetTagNumberOf(int32_t listKind, double* doubleValue, int32_t* intValue, int32_t n, uint16_t id)
{
    QanZTiffExifTag tag;
    if (GetTagOf(listKind, &tag, n, id, nullptr) != 0)
        return -1;
    if (doubleValue)
        return tag.GetValueAsDouble(doubleValue, 0);
    return tag.GetValueAsInt(intValue, 0);
}

int32_t QanZTiffExif::GetIFDCount()
{
    return IFDCountOf(kListMain);
}

int32_t QanZTiffExif::GetTagCount(int32_t n)
{
    return TagCountOf(kListMain, n);
}

int16_t QanZTiffExif::GetTagAt(QanZTiffExifTag& out, int32_t n, int32_t i)
{
    return GetTagAtOf(kListMain, out, n, i);
}

int16_t QanZTiffExif::SetTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i)
{
    return SetTagAtOf(kListMain, tag, n, i);
}

int16_t QanZTiffExif::GetTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index)
{
    return GetTagOf(kListMain, out, n, id, index);
}

int16_t QanZTiffExif::SetTag(const QanZTiffExifTag& tag, int32_t n)
{
    return SetTagOf(kListMain, tag, n);
}

int16_t QanZTiffExif::AddTag(const QanZTiffExifTag& tag, int32_t n)
{
    return AddTagOf(kListMain, tag, n);
}

int16_t QanZTiffExif::DeleteTagAt(int32_t n, int32_t i)
{
    return DeleteTagAtOf(kListMain, n, i);
}

int16_t QanZTiffExif::DeleteTag(int32_t n, uint16_t id)
{
    return DeleteTagOf(kListMain, n, id);
}

int32_t QanZTiffExif::GetExifIFDCount()
{
    return IFDCountOf(kListExif);
}

int32_t QanZTiffExif::GetExifTagCount(int32_t n)
{
    return TagCountOf(kListExif, n);
}

int16_t QanZTiffExif::GetExifTagAt(QanZTiffExifTag& out, int32_t n, int32_t i)
{
    return GetTagAtOf(kListExif, out, n, i);
}

int16_t QanZTiffExif::SetExifTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i)
{
    return SetTagAtOf(kListExif, tag, n, i);
}

int16_t QanZTiffExif::GetExifTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index)
{
    return GetTagOf(kListExif, out, n, id, index);
}

int16_t QanZTiffExif::SetExifTag(const QanZTiffExifTag& tag, int32_t n)
{
    return SetTagOf(kListExif, tag, n);
}

int16_t QanZTiffExif::AddExifTag(const QanZTiffExifTag& tag, int32_t n)
{
    return AddTagOf(kListExif, tag, n);
}

int16_t QanZTiffExif::DeleteExifTagAt(int32_t n, int32_t i)
{
    return DeleteTagAtOf(kListExif, n, i);
}

int16_t QanZTiffExif::DeleteExifTag(int32_t n, uint16_t id)
{
    return DeleteTagOf(kListExif, n, id);
}

int32_t QanZTiffExif::GetInteropIFDCount()
{
    return IFDCountOf(kListInterop);
}

int32_t QanZTiffExif::GetInteropTagCount(int32_t n)
{
    return TagCountOf(kListInterop, n);
}

int16_t QanZTiffExif::GetInteropTagAt(QanZTiffExifTag& out, int32_t n, int32_t i)
{
    return GetTagAtOf(kListInterop, out, n, i);
}

int16_t QanZTiffExif::SetInteropTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i)
{
    return SetTagAtOf(kListInterop, tag, n, i);
}

int16_t QanZTiffExif::GetInteropTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index)
{
    return GetTagOf(kListInterop, out, n, id, index);
}

int16_t QanZTiffExif::SetInteropTag(const QanZTiffExifTag& tag, int32_t n)
{
    return SetTagOf(kListInterop, tag, n);
}

int16_t QanZTiffExif::DeleteInteropTagAt(int32_t n, int32_t i)
{
    return DeleteTagAtOf(kListInterop, n, i);
}

int16_t QanZTiffExif::DeleteInteropTag(int32_t n, uint16_t id)
{
    return DeleteTagOf(kListInterop, n, id);
}

int32_t QanZTiffExif::GetSubIFDCount()
{
    return IFDCountOf(kListSub);
}

int32_t QanZTiffExif::GetSubIFDTagCount(int32_t n)
{
    return TagCountOf(kListSub, n);
}

int16_t QanZTiffExif::GetSubIFDTagAt(QanZTiffExifTag& out, int32_t n, int32_t i)
{
    return GetTagAtOf(kListSub, out, n, i);
}

int16_t QanZTiffExif::SetSubIFDTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i)
{
    return SetTagAtOf(kListSub, tag, n, i);
}

int16_t QanZTiffExif::GetSubIFDTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index)
{
    return GetTagOf(kListSub, out, n, id, index);
}

int16_t QanZTiffExif::SetSubIFDTag(const QanZTiffExifTag& tag, int32_t n)
{
    return SetTagOf(kListSub, tag, n);
}

int16_t QanZTiffExif::DeleteSubIFDTagAt(int32_t n, int32_t i)
{
    return DeleteTagAtOf(kListSub, n, i);
}

int16_t QanZTiffExif::DeleteSubIFDTag(int32_t n, uint16_t id)
{
    return DeleteTagOf(kListSub, n, id);
}

int32_t QanZTiffExif::GetGPSIFDCount()
{
    return IFDCountOf(kListGPS);
}

int32_t QanZTiffExif::GetGPSTagCount(int32_t n)
{
    return TagCountOf(kListGPS, n);
}

int16_t QanZTiffExif::GetGPSTagAt(QanZTiffExifTag& out, int32_t n, int32_t i)
{
    return GetTagAtOf(kListGPS, out, n, i);
}

int16_t QanZTiffExif::SetGPSTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i)
{
    return SetTagAtOf(kListGPS, tag, n, i);
}

int16_t QanZTiffExif::GetGPSTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index)
{
    return GetTagOf(kListGPS, out, n, id, index);
}

int16_t QanZTiffExif::SetGPSTag(const QanZTiffExifTag& tag, int32_t n)
{
    return SetTagOf(kListGPS, tag, n);
}

int16_t QanZTiffExif::DeleteGPSTagAt(int32_t n, int32_t i)
{
    return DeleteTagAtOf(kListGPS, n, i);
}

int16_t QanZTiffExif::DeleteGPSTag(int32_t n, uint16_t id)
{
    return DeleteTagOf(kListGPS, n, id);
}

int16_t QanZTiffExif::GetTagDouble(double* value, int32_t n, uint16_t id)
{
    return value ? GetTagNumberOf(kListMain, value, nullptr, n, id) : -1;
}

int16_t QanZTiffExif::GetTagInt(int32_t* value, int32_t n, uint16_t id)
{
    return value ? GetTagNumberOf(kListMain, nullptr, value, n, id) : -1;
}

int16_t QanZTiffExif::GetExifTagDouble(double* value, int32_t n, uint16_t id)
{
    return value ? GetTagNumberOf(kListExif, value, nullptr, n, id) : -1;
}

int16_t QanZTiffExif::GetExifTagInt(int32_t* value, int32_t n, uint16_t id)
{
    return value ? GetTagNumberOf(kListExif, nullptr, value, n, id) : -1;
}

double QanZTiffExif::GetFocalLengthIn35mmFilm()
{
    double value = 0;
    return GetTagNumberOf(kListExif, &value, nullptr, 0, kTagFocalLengthIn35mmFilm) == 0 ? value : kAbsentDouble;
}

int32_t QanZTiffExif::GetSubIFDJPEGInterchangeFormatLength(int32_t n)
{
    int32_t value = 0;
    return GetTagNumberOf(kListSub, nullptr, &value, n, kTagJPEGInterchangeFormatLength) == 0 ? value : INT_MIN;
}

// --- Empty IFDs and tags -----------------------------------------------------------

int32_t QanZTiffExif::DeleteEmptyIFDsOf(int32_t listKind)
{
    int32_t deleted = 0;
    // From the end, so that a deletion never moves an IFD still to be visited.
    for (int32_t n = IFDCountOf(listKind) - 1; n >= 0; --n) {
        if (TagCountOf(listKind, n) == 0 && DeleteIFDOf(listKind, n) == 0)
            ++deleted;
    }
    return deleted;
}

int32_t QanZTiffExif::DeleteAllEmptyIFDs()
{
    return DeleteEmptyIFDs() + DeleteEmptyExifIFDs() + DeleteEmptyInteropIFDs() + DeleteEmptySubIFDs() +
           DeleteEmptyGPSIFDs();
}

int32_t QanZTiffExif::DeleteEmptyTagsOf(int32_t listKind, int32_t n)
{
    QanZTiffExifIFD* ifd = IFDAt(listKind, n);
    if (!ifd)
        return 0;
    int32_t deleted = 0;
    int32_t i = 0;
    QanZTiffExifTag tag;
    while (ifd->GetTagAt(tag, i) == 0) {
        // After a deletion the next tag has moved to index i.
        if (tag.count == 0 && ifd->DeleteTagAt(i) == 0)
            ++deleted;
        else
            ++i;
    }
    return deleted;
}

int32_t QanZTiffExif::DeleteAllEmptyTagsOf(int32_t listKind)
{
    int32_t deleted = 0;
    for (int32_t n = 0; n < IFDCountOf(listKind); ++n)
        deleted += DeleteEmptyTagsOf(listKind, n);
    return deleted;
}

// --- GPS position ---------------------------------------------------------------------

int16_t QanZTiffExif::GetGPSRational(uint16_t id, QanZBuffer<QanZTiffExifRational>& out)
{
    QanZTiffExifTag tag;
    if (GetGPSTag(&tag, 0, id, nullptr) != 0 || tag.type != kTypeRATIONAL || tag.count < 3)
        return -1;
    return tag.GetRATIONAL(out);
}

int16_t QanZTiffExif::GetGPSPosition(uint16_t id, double* degrees, double* minutes, double* seconds)
{
    QanZBufferQanZTiffExifRational values;
    if (GetGPSRational(id, values) != 0 || values.GetValidCount() < 3)
        return -1;
    double* outputs[3] = {degrees, minutes, seconds};
    for (int32_t i = 0; i < 3; ++i) {
        if (!outputs[i])
            continue;
        const QanZTiffExifRational& r = values.GetData()[i];
        *outputs[i] = r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator;
    }
    return 0;
}

int16_t QanZTiffExif::GetGPSLatitudeRational(QanZBuffer<QanZTiffExifRational>& out)
{
    return GetGPSRational(kTagGPSLatitude, out);
}

int16_t QanZTiffExif::GetGPSLatitude(double* degrees, double* minutes, double* seconds)
{
    return GetGPSPosition(kTagGPSLatitude, degrees, minutes, seconds);
}

int16_t QanZTiffExif::GetGPSLongitudeRational(QanZBuffer<QanZTiffExifRational>& out)
{
    return GetGPSRational(kTagGPSLongitude, out);
}

int16_t QanZTiffExif::GetGPSLongitude(double* degrees, double* minutes, double* seconds)
{
    return GetGPSPosition(kTagGPSLongitude, degrees, minutes, seconds);
}

// --- Plain accessors -----------------------------------------------------------------

int16_t QanZTiffExif::FixUpTags()
{
    return 0;
}

void QanZTiffExif::SetMakerNoteFactory(QanZMakerNoteFactoryFunc factory)
{
    g_MakerNoteFactory.store(factory);
}

int16_t QanZTiffExif::ReadMakerNote(QanZStorage* storage)
{
    // The maker-note classes read their own maker note.
    if (GetKind() != kKindBase)
        return 0;
    if (m_nFileKind != kFileKindTiff && m_nFileKind != kFileKindJpeg)
        return 0;
    const QanZMakerNoteFactoryFunc factory = g_MakerNoteFactory.load();
    if (!factory)
        return 0;
    QanZObjContainer<QanZTiffExif> made;
    if (factory(*this, storage, made) == 0 && made.Get())
        SetMakerNoteObject(made);
    return 0;
}

int16_t QanZTiffExif::CalcDataSize(int32_t* end)
{
    int32_t largest = 0;
    bool failed = false;
    for (int32_t kind = kListMain; kind <= kListGPS; ++kind) {
        for (int32_t n = 0; n < IFDCountOf(kind); ++n) {
            int32_t ifdEnd = 0;
            if (IFDAt(kind, n)->CalcDataSize(&ifdEnd) != 0)
                failed = true;
            else if (ifdEnd > largest)
                largest = ifdEnd;
        }
    }
    if (failed)
        return -1;
    if (largest < 1)
        return -2;
    if (end)
        *end = largest;
    return 0;
}
