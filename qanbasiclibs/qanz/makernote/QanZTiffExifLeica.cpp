// Leica's maker note as far as the DNG model uses it.
#include "qanbasiclibs/qanz/makernote/QanZTiffExifLeica.h"

#include <cstring>

#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

constexpr uint8_t kSignature[6] = {'L', 'E', 'I', 'C', 'A', 0};
constexpr uint16_t kTagLensTable = 849;
constexpr uint16_t kTagLensTableOwn = 12351;
constexpr uint16_t kTagLensTable2 = 850;
constexpr uint16_t kTagLensTable2Own = 12352;
constexpr uint16_t kTagWBGain1 = 12348;
constexpr uint16_t kTagWBGain2 = 12349;

} // namespace

QanZTiffExifLeica::QanZTiffExifLeica() = default;

QanZTiffExifLeica::QanZTiffExifLeica(const QanZTiffExif& source) : QanZTiffExifWithMakerNote(source) {}

QanZTiffExif* QanZTiffExifLeica::Clone() const
{
    return new (std::nothrow) QanZTiffExifLeica(*this);
}

int32_t QanZTiffExifLeica::GetKind()
{
    return kKindLeica;
}

int32_t QanZTiffExifLeica::IsMakerNoteHeader(const uint8_t* bytes, int32_t length)
{
    if (!bytes || length < 8 || std::memcmp(bytes, kSignature, sizeof(kSignature)) != 0)
        return -1;
    m_bSelfRelative = bytes[6] != 0 || bytes[7] != 0;
    return 8;
}

int32_t QanZTiffExifLeica::GetMakerNoteHeaderSize()
{
    return 8;
}

int16_t QanZTiffExifLeica::WriteMakerNoteHeader(uint8_t* destination)
{
    if (!destination)
        return -1;
    std::memcpy(destination, kSignature, sizeof(kSignature));
    destination[6] = 0;
    destination[7] = 0;
    return 0;
}

int32_t QanZTiffExifLeica::GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset)
{
    const int64_t own = static_cast<int64_t>(tiffHeaderOffset) + makerNoteValueOffset;
    return m_bSelfRelative && own <= INT32_MAX ? static_cast<int32_t>(own) : tiffHeaderOffset;
}

int16_t QanZTiffExifLeica::ReadMakerNote(QanZStorage* storage)
{
    return QanZTiffExifWithMakerNote::ReadMakerNote(storage) == 0 ? 0 : -1;
}

int16_t QanZTiffExifLeica::FindLong(uint16_t id, uint16_t fallback, uint32_t* value)
{
    QanZTiffExifTag tag;
    int16_t code = GetMakerNoteTag(&tag, id);
    if (code != 0)
        code = GetTag(&tag, 0, fallback, nullptr);
    if (code != 0)
        return code;
    QanZBuffer<uint32_t> values;
    if (tag.GetLONG(values) != 0 || !values.GetData() || values.GetValidCount() < 1)
        return -1;
    *value = values.GetData()[0];
    return 0;
}

int16_t QanZTiffExifLeica::ReadULongTable()
{
    uint32_t v = 0;
    return FindLong(kTagLensTable, kTagLensTableOwn, &v) == 0 && v <= 2 ? static_cast<int16_t>(v) : 0;
}

int16_t QanZTiffExifLeica::ReadULongTable2()
{
    uint32_t v = 0;
    return FindLong(kTagLensTable2, kTagLensTable2Own, &v) == 0 && v <= 2 ? static_cast<int16_t>(v) : 0;
}

int16_t QanZTiffExifLeica::GetWBGains(double* gain1, double* gain2)
{
    if (!gain1 || !gain2)
        return -1;
    uint32_t a = 0;
    uint32_t b = 0;
    int16_t code = FindLong(kTagWBGain1, kTagWBGain1, &a);
    if (code == 0)
        code = FindLong(kTagWBGain2, kTagWBGain2, &b);
    if (code != 0) {
        QanZString model;
        if (GetModel(model, 0) == 0 &&
            QanZString::StrNICmpPrefix(model.GetText(), "LEICA M MONOCHROM (Typ 246)", nullptr) == 0)
            return 0;
        return code;
    }
    const double half = ReadULongTable2() == 2 ? 0.5 : 0.0;
    *gain1 = ((a + half - 128.0) * 3.0 + 128.0) / 128.0;
    *gain2 = ((b + half - 128.0) * 3.0 + 128.0) / 128.0;
    return 0;
}
