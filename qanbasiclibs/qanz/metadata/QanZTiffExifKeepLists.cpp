// Cutting a copied model down for an output file: the keep lists of IFD0 for
// JPEG and TIFF outputs, the reduction to IFD0, IFD1 and one Exif IFD, the
// minimal tag sets, and the check that a TIFF has the plain uncompressed layout
// the TIFF output writes.
#include <algorithm>
#include <iterator>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

// IFD0 tags an output may carry over from its source.
constexpr int32_t kBasicTags[] = {256, 257, 258, 259, 262, 270, 271, 272, 273, 274, 277,
                                  278, 279, 282, 283, 284, 296, 301, 305, 306, 315, 318,
                                  319, 513, 514, 529, 530, 531, 532, 33432, 34665, 34853};
// Image structure and thumbnail pointers that a JPEG's Exif does not describe.
constexpr int32_t kJpegRemoval[] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 513, 514, 530, 532};
// Thumbnail pointers and YCbCr tags that an RGB TIFF does not use.
constexpr int32_t kTiffRemoval[] = {513, 514, 529, 530, 531};
constexpr int32_t kImageDescription = 270;
constexpr int32_t kPlanarConfiguration = 284;
// The DNG tags, in the order of the DNG specification's table.
constexpr int32_t kDngTags[] = {50706, 50707, 50708, 50709, 50710, 50711, 50712, 50713, 50714, 50715, 50716,
                                50717, 50718, 50780, 50719, 50720, 50778, 50779, 50721, 50722, 50723, 50724,
                                50725, 50726, 50727, 50728, 50729, 50730, 50731, 50732, 50733, 50734, 50735,
                                50736, 50737, 50738, 50740, 50741, 50739, 50781, 50827, 50828, 50829, 50830,
                                50831, 50832, 50833, 50834, 51008, 51009, 51022};

// The minimal sets, ascending.
constexpr uint16_t kMinimalJpegIFD0[] = {274, 282, 283, 296, 305, 531, 34665};
constexpr uint16_t kMinimalJpegExif[] = {36864, 37121, 40960, 40961, 40962, 40963, 41985};
constexpr uint16_t kMinimalTiffIFD0[] = {256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 296, 305, 34665};
constexpr uint16_t kMinimalTiffExif[] = {36864, 40960, 40961, 41985};

// What the plain layout of the TIFF output must and must not hold.
constexpr uint16_t kImageTagsRequired[] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296};
constexpr uint16_t kImageTagsRefused[] = {513, 514, 529};
constexpr uint16_t kExifTagsRequired[] = {36864, 40960, 40961};
constexpr uint16_t kExifTagsRefused[] = {37121, 37122, 40962, 40963, 40965};

template <size_t N>
bool Holds(const uint16_t (&set)[N], uint16_t id)
{
    return std::binary_search(std::begin(set), std::end(set), id);
}

bool HasAll(QanZTiffExifIFD* ifd, const uint16_t* ids, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (ifd->FindTag(nullptr, ids[i], nullptr) != 0)
            return false;
    }
    return true;
}

bool HasNone(QanZTiffExifIFD* ifd, const uint16_t* ids, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (ifd->FindTag(nullptr, ids[i], nullptr) == 0)
            return false;
    }
    return true;
}

bool IsOutputDepth(int32_t bits)
{
    return bits == 8 || bits == 16;
}

} // namespace

// --- The keep lists ------------------------------------------------------------------

int32_t QanZTiffExif::QanZTiffExifTagList::MakeTagList(const QanZTiffExifTagList* removal,
                                                       const QanZTiffExifTagList* addition)
{
    DelAll();
    AddAll(kBasicTags, static_cast<int32_t>(std::size(kBasicTags)));
    if (removal)
        RemoveAll(*removal);
    if (addition)
        AddAll(*addition);
    return GetCount();
}

int32_t QanZTiffExif::QanZTiffExifTagList::MakeJpegTagList()
{
    QanZTiffExifTagList removal;
    removal.AddAll(kJpegRemoval, static_cast<int32_t>(std::size(kJpegRemoval)));
    removal.Insert(kImageDescription);
    return MakeTagList(&removal, nullptr);
}

int32_t QanZTiffExif::QanZTiffExifTagList::MakeTiffTagList()
{
    QanZTiffExifTagList removal;
    removal.AddAll(kTiffRemoval, static_cast<int32_t>(std::size(kTiffRemoval)));
    removal.Insert(kImageDescription);
    removal.Insert(kPlanarConfiguration);
    return MakeTagList(&removal, nullptr);
}

int32_t QanZTiffExif::QanZTiffExifTagList::MakeTiffTagListWithDNG()
{
    MakeTiffTagList();
    return AddAll(kDngTags, static_cast<int32_t>(std::size(kDngTags)));
}

// --- Cutting the model -------------------------------------------------------------------

int16_t QanZTiffExif::KeepListedTags(const QanZTiffExifTagList& keep, int32_t n)
{
    if (n < 0 || n >= GetIFDCount())
        return -1;
    // The set's lookup is not const; search a copy so that keep stays untouched.
    QanZTiffExifTagList ids(keep);
    QanZTiffExifTag tag;
    for (int32_t i = GetTagCount(n) - 1; i >= 0; --i) {
        if (GetTagAt(tag, n, i) != 0)
            return -99;
        if (ids.Find(tag.tagId, nullptr) < 0) {
            const int16_t code = DeleteTagAt(n, i);
            if (code != 0)
                return code;
        }
    }
    return 0;
}

int16_t QanZTiffExif::ReduceToBasicTags()
{
    int16_t result = DeleteAllGPSIFDs();
    if (result == 0)
        result = DeleteAllSubIFDs();
    for (int32_t i = GetIFDCount() - 1; result == 0 && i >= 2; --i)
        result = DeleteIFD(i);
    for (int32_t i = GetExifIFDCount() - 1; result == 0 && i >= 1; --i)
        result = DeleteExifIFD(i);
    SetIptc(nullptr);
    DeleteAllEmptyTags();
    DeleteAllEmptyExifTags();
    DeleteAllEmptyInteropTags();
    DeleteAllEmptyGPSTags();
    return result;
}

namespace {

// Deletes from one IFD, from its last tag down, every tag the set does not hold.
template <size_t N>
int16_t KeepOnly(QanZTiffExif& model, bool exif, const uint16_t (&set)[N])
{
    const int32_t count = exif ? model.GetExifTagCount(0) : model.GetTagCount(0);
    QanZTiffExifTag tag;
    int16_t result = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        result = exif ? model.GetExifTagAt(tag, 0, i) : model.GetTagAt(tag, 0, i);
        if (result != 0)
            return result;
        if (!Holds(set, tag.tagId)) {
            result = exif ? model.DeleteExifTagAt(0, i) : model.DeleteTagAt(0, i);
            if (result != 0)
                return result;
        }
    }
    return result;
}

// The basic tags, then of IFD0 and Exif IFD 0 only the tags of the two sets.
template <size_t M, size_t N>
int16_t KeepMinimal(QanZTiffExif& model, const uint16_t (&ifd0)[M], const uint16_t (&exif)[N])
{
    int16_t result = model.ReduceToBasicTags();
    if (result != 0)
        return result;
    result = KeepOnly(model, false, ifd0);
    if (result != 0)
        return result;
    return KeepOnly(model, true, exif);
}

} // namespace

int16_t QanZTiffExif::KeepMinimalJpegTags()
{
    return KeepMinimal(*this, kMinimalJpegIFD0, kMinimalJpegExif);
}

int16_t QanZTiffExif::KeepMinimalTiffTags()
{
    return KeepMinimal(*this, kMinimalTiffIFD0, kMinimalTiffExif);
}

// --- The plain TIFF layout ---------------------------------------------------------------

int16_t QanZTiffExif::ReadAndCheckImageTags(QanZStorage* storage, int32_t* dataSize)
{
    if (!storage)
        return -1;
    const int32_t start = storage->GetPos();
    if (start < 0)
        return -1;
    int16_t code = Read(storage);
    if (code != 0)
        return code;
    QanZTiffExifIFD* ifd0 = IFDAt(kListMain, 0);
    if (!ifd0)
        return -1;
    if (!HasNone(ifd0, kImageTagsRefused, std::size(kImageTagsRefused)) ||
        !HasAll(ifd0, kImageTagsRequired, std::size(kImageTagsRequired)))
        return -1;
    if (QanZTiffExifIFD* exif0 = IFDAt(kListExif, 0)) {
        if (!HasNone(exif0, kExifTagsRefused, std::size(kExifTagsRefused)) ||
            !HasAll(exif0, kExifTagsRequired, std::size(kExifTagsRequired)))
            return -1;
    }
    if (QanZTiffExifIFD* ifd1 = IFDAt(kListMain, 1)) {
        static constexpr uint16_t kThumbnailPointers[] = {513, 514};
        if (!HasNone(ifd1, kThumbnailPointers, std::size(kThumbnailPointers)) ||
            !HasAll(ifd1, kImageTagsRequired, std::size(kImageTagsRequired)))
            return -1;
    }
    // A reduced-resolution IFD0 leaves the depth to the full image in the first
    // sub-IFD of NewSubfileType 0.
    int32_t subfileType = 0;
    if (ifd0->GetTagValueAsInt(&subfileType, kTagNewSubfileType) == 0 && subfileType == 1) {
        for (int32_t i = 0; i < GetSubIFDCount(); ++i) {
            QanZTiffExifIFD* sub = IFDAt(kListSub, i);
            int32_t type = -1;
            if (sub->GetTagValueAsInt(&type, kTagNewSubfileType) != 0 || type != 0)
                continue;
            if (sub->FindTag(nullptr, kTagBitsPerSample, nullptr) == 0 && !IsOutputDepth(sub->GetBitsPerSample()))
                return -1;
            break;
        }
    } else if (!IsOutputDepth(ifd0->GetBitsPerSample())) {
        return -1;
    }
    int32_t end = 0;
    code = CalcDataSize(&end);
    if (code != 0)
        return code;
    const int64_t size = (static_cast<int64_t>(end) + 1) / 2 * 2;
    const int64_t last = static_cast<int64_t>(start) + size - 1;
    if (size > INT32_MAX || last > INT32_MAX)
        return -1;
    // The whole data must be in the storage: its last byte can be read.
    code = storage->Seek(static_cast<int32_t>(last), QanZStorage::kSeekBegin);
    uint8_t byte = 0;
    if (code == 0)
        code = storage->ReadBytes(&byte, 1);
    if (code != 0)
        return code;
    if (dataSize)
        *dataSize = static_cast<int32_t>(size);
    return 0;
}
