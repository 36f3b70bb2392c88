// The DNG metadata model: maker-note reader selection, the format check and
// the tag repair of DNG files.
#include "qanbasiclibs/qanz/makernote/QanZTiffExifDNG.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexData.h"

#include <cstring>
#include <memory>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifLeica.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

using namespace QanZTiffExifTorvexData;

namespace {

constexpr uint16_t kTagDNGPrivateData = 50740;
constexpr uint16_t kTagDateTimeOriginal = 36867;

// The ten signature bytes of the private data and the raw kind they give.
struct Signature {
    char bytes[11];
    int32_t rawKind;
};
constexpr Signature kSignatures[] = {
    {"SAMSUNG\0MM", QanZTiffExifDNG::kRawKindSamsung}, {"SAMSUNG\0II", QanZTiffExifDNG::kRawKindSamsung},
    {"SAMAUNG\0II", QanZTiffExifDNG::kRawKindSamsung}, {"TORVEX \0MM", QanZTiffExifDNG::kRawKindTorvex},
    {"TORVEX \0II", QanZTiffExifDNG::kRawKindTorvex},
};

} // namespace

QanZTiffExifDNG::QanZTiffExifDNG()
{
    SetFileKind(kFileKindDng);
    SetMakerNotePass(true);
}

QanZTiffExifDNG::QanZTiffExifDNG(const QanZTiffExif& source) : QanZTiffExif(source)
{
    SetFileKind(kFileKindDng);
    SetMakerNotePass(true);
}

QanZTiffExifDNG::QanZTiffExifDNG(const QanZTiffExifDNG& other) : QanZTiffExif(other) {}

QanZTiffExifDNG::~QanZTiffExifDNG() = default;

QanZTiffExif* QanZTiffExifDNG::Clone() const
{
    return new (std::nothrow) QanZTiffExifDNG(*this);
}

int32_t QanZTiffExifDNG::GetKind()
{
    return kKindDNG;
}

int16_t QanZTiffExifDNG::CopyFrom(const QanZTiffExif& other)
{
    return CopyValues(other);
}

int32_t QanZTiffExifDNG::GetColorSpaceKind()
{
    int32_t value = 0;
    if (GetExifTagInt(&value, 0, kTagColorSpace) != 0)
        return -1;
    if (value == 1)
        return 1;
    if (value == 0xFFFF)
        return 2;
    return -1;
}

int16_t QanZTiffExifDNG::FixUpTags()
{
    QanZTiffExifTag tag;
    if (GetTag(&tag, 0, kTagDateTimeOriginal, nullptr) != 0)
        return 0;
    if (GetExifTag(nullptr, 0, kTagDateTimeOriginal, nullptr) != 0) {
        const int16_t code = SetExifTag(tag, 0);
        if (code != 0)
            return code;
    }
    return DeleteTag(0, kTagDateTimeOriginal);
}

int16_t QanZTiffExifDNG::ReadMakerNote(QanZStorage* storage)
{
    // A reader of a file read before never answers for this one. The read emptied
    // the model, its file kind too: a DNG model stays one (its reader counts
    // offsets from the private data by it).
    SetMakerNoteObject(QanZObjContainer<QanZTiffExif>());
    SetFileKind(kFileKindDng);
    int16_t result = -1;
    QanZTiffExifTag tag;
    QanZBufferINT8U bytes;
    if (GetTag(&tag, 0, kTagDNGPrivateData, nullptr) == 0 && tag.GetBYTE(bytes) == 0 && bytes.GetData()) {
        const int32_t n = bytes.GetValidCount();
        int32_t rawKind = -1;
        for (const Signature& s : kSignatures)
            if (n >= 10 && std::memcmp(bytes.GetData(), s.bytes, 10) == 0 && rawKind < 0)
                rawKind = s.rawKind;
        if (rawKind > 0) {
            SetMakerDataKind(rawKind);
            std::unique_ptr<QanZTiffExifTorvex> reader(new (std::nothrow) QanZTiffExifTorvex(*this));
            if (reader) {
                // The private data is parsed inside its own bytes; its offsets count
                // from its first byte.
                const int64_t at = static_cast<int64_t>(GetTiffHeaderOffset()) + tag.valueOffset;
                uint8_t mark = 0;
                const int32_t header = QanZTiffExifTorvex::CheckMakerNoteHeader(bytes.GetData(), n, &mark);
                result = header < 0 ? -1
                                    : reader->ReadMakerNoteInBlock(bytes.GetData(), n, header, at,
                                                                   reader->GetMakerNoteOffset(GetTiffHeaderOffset(),
                                                                                              tag.valueOffset),
                                                                   mark != 0);
                if (result == 0) {
                    QanZObjContainer<QanZTiffExif> holder;
                    holder.Set(reader.release(), sizeof(QanZTiffExifTorvex));
                    SetMakerNoteObject(holder);
                }
            }
        }
    }
    QanZString make;
    if (GetMake(make, 0) != 0)
        return result;
    // A reader of the Kodak licensee's DNGs is not part of these readers; Leica's
    // is.
    if (QanZString::StrNICmpPrefix(make.GetText(), "Leica Camera AG", nullptr) == 0) {
        std::unique_ptr<QanZTiffExifLeica> leica(new (std::nothrow) QanZTiffExifLeica(*this));
        if (leica) {
            result = leica->ReadMakerNote(storage);
            if (result == 0) {
                QanZObjContainer<QanZTiffExif> holder;
                holder.Set(leica.release(), sizeof(QanZTiffExifLeica));
                SetMakerNoteObject(holder);
            }
        }
    }
    return result;
}

int16_t QanZTiffExifDNG::ReadDng(QanZStorage* storage, int32_t* size)
{
    if (!storage || !size)
        return -1;
    const int32_t start = storage->GetPos();
    if (start < 0)
        return -1;
    int16_t code = Read(storage);
    if (code != 0)
        return code;
    QanZTiffExifTag tag;
    code = GetTag(&tag, 0, kTagDNGVersion, nullptr);
    if (code == 0 && tag.type != kTypeBYTE)
        code = -1;
    if (code == 0)
        code = GetTag(&tag, 0, kTagUniqueCameraModel, nullptr);
    if (code == 0 && tag.type != kTypeASCII)
        code = -1;
    if (code != 0)
        return code;
    int32_t end = 0;
    code = CalcDataSize(&end);
    if (code != 0)
        return code;
    // The storage must hold every byte of the structure; the even size is
    // reported where the storage holds its padding byte too.
    auto holds = [storage, start](int64_t bytes) {
        uint8_t b = 0;
        const int64_t last = static_cast<int64_t>(start) + bytes - 1;
        return last <= INT32_MAX && storage->Seek(static_cast<int32_t>(last), QanZStorage::kSeekBegin) == 0 &&
               storage->ReadINT8U(&b) == 0;
    };
    if (!holds(end))
        return -1;
    const int64_t even = (static_cast<int64_t>(end) + 1) / 2 * 2;
    *size = even != end && holds(even) ? static_cast<int32_t>(even) : end;
    return 0;
}

int16_t QanZTiffExifDNG::CheckTiffHeader(const QanZBufferINT8U& buffer)
{
    const uint8_t* b = buffer.GetData();
    if (!b || buffer.GetValidCount() < 8)
        return -1;
    if (b[0] == 'I' && b[1] == 'I' && b[2] == 0x2A && b[3] == 0x00)
        return 0;
    if (b[0] == 'M' && b[1] == 'M' && b[2] == 0x00 && b[3] == 0x2A)
        return 0;
    return -1;
}

int16_t QanZTiffExifDNG::ReadLeicaULongTable()
{
    QanZTiffExif* reader = GetMakerNoteObject()->Get();
    if (!reader || reader->GetKind() != QanZTiffExifLeica::kKindLeica)
        return -1;
    return static_cast<QanZTiffExifLeica*>(reader)->ReadULongTable();
}

int16_t QanZTiffExifDNG::ReadLeicaULongTable2()
{
    QanZTiffExif* reader = GetMakerNoteObject()->Get();
    if (!reader || reader->GetKind() != QanZTiffExifLeica::kKindLeica)
        return -1;
    return static_cast<QanZTiffExifLeica*>(reader)->ReadULongTable2();
}

int16_t QanZTiffExifDNG::GetLeicaWBGains(double* gain1, double* gain2)
{
    QanZTiffExif* reader = GetMakerNoteObject()->Get();
    if (!reader || reader->GetKind() != QanZTiffExifLeica::kKindLeica)
        return -1;
    return static_cast<QanZTiffExifLeica*>(reader)->GetWBGains(gain1, gain2);
}
