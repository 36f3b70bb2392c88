#include "qanbasiclibs/qanz/makernote/QanZTiffExifOlympus.h"

#include <climits>
#include <cstring>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr int32_t kOldHeaderSize = 8;  // "OLYMP\0" and two bytes
constexpr int32_t kNewHeaderSize = 12; // "OLYMPUS\0", byte order, version

// Element i of a tag as an integer; false when the tag has none.
bool TagValues(const QanZTiffExifTag& tag, int32_t* out, int32_t count, int32_t* found)
{
    int32_t n = 0;
    for (; n < count && static_cast<uint32_t>(n) < tag.count; ++n) {
        if (tag.GetValueAsInt(&out[n], static_cast<uint32_t>(n)) != 0)
            break;
    }
    if (found)
        *found = n;
    return n > 0;
}

} // namespace

int32_t QanZTiffExifOlympus::CheckMakerNoteHeader(const uint8_t* bytes, int32_t length)
{
    if (!bytes)
        return -1;
    if (length >= kNewHeaderSize && std::memcmp(bytes, "OLYMPUS\0", 8) == 0)
        return kNewHeaderSize;
    if (length >= kOldHeaderSize && std::memcmp(bytes, "OLYMP\0", 6) == 0)
        return kOldHeaderSize;
    return -1;
}

int32_t QanZTiffExifOlympus::IsMakerNoteHeader(const uint8_t* bytes, int32_t length)
{
    const int32_t header = CheckMakerNoteHeader(bytes, length);
    m_bNewHeader = header == kNewHeaderSize;
    if (m_bNewHeader)
        m_bHeaderBigEndian = bytes[8] == 'M' && bytes[9] == 'M';
    return header;
}

int32_t QanZTiffExifOlympus::GetMakerNoteHeaderSize()
{
    return m_bNewHeader ? kNewHeaderSize : kOldHeaderSize;
}

int16_t QanZTiffExifOlympus::WriteMakerNoteHeader(uint8_t* destination)
{
    if (m_bNewHeader) {
        std::memcpy(destination, "OLYMPUS\0", 8);
        destination[8] = destination[9] = m_bMakerNoteBigEndian ? 'M' : 'I';
        destination[10] = m_bMakerNoteBigEndian ? 0 : 3;
        destination[11] = m_bMakerNoteBigEndian ? 3 : 0;
    } else {
        std::memcpy(destination, "OLYMP\0\1\0", 8);
    }
    return 0;
}

int32_t QanZTiffExifOlympus::GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset)
{
    return m_bNewHeader ? tiffHeaderOffset + makerNoteValueOffset : tiffHeaderOffset;
}

bool QanZTiffExifOlympus::IsMakerNoteBigEndian()
{
    return m_bNewHeader ? m_bHeaderBigEndian : IsBigEndian();
}

int16_t QanZTiffExifOlympus::Read(QanZStorage* storage)
{
    m_ImageProcessing.DeleteAllTags();
    const int16_t code = QanZTiffExifWithMakerNote::Read(storage);
    if (code != 0 || !storage)
        return code;
    // The image-processing sub-IFD: a pointer, or an IFD stored as the value.
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, kTagImageProcessing) != 0)
        return 0;
    int64_t position = -1;
    if (tag.type == kTypeUNDEFINED) {
        position = static_cast<int64_t>(m_nMakerNoteOffset) + tag.valueOffset;
    } else {
        int32_t pointer = 0;
        if (tag.GetValueAsInt(&pointer, 0) == 0 && pointer > 0)
            position = static_cast<int64_t>(m_nMakerNoteOffset) + pointer;
    }
    if (position < 0 || position > INT32_MAX || storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin) != 0)
        return 0;
    if (m_ImageProcessing.Read(storage, m_bMakerNoteBigEndian, m_nMakerNoteOffset, true, 0, true, 512, true) != 0)
        m_ImageProcessing.DeleteAllTags();
    return 0;
}

bool QanZTiffExifOlympus::MakerNoteValues(uint16_t id, int32_t* out, int32_t count, int32_t* found)
{
    QanZTiffExifTag tag;
    return GetMakerNoteTag(&tag, id) == 0 && TagValues(tag, out, count, found);
}

bool QanZTiffExifOlympus::IFDValues(QanZTiffExifIFD& ifd, uint16_t id, int32_t* out, int32_t count, int32_t* found)
{
    QanZTiffExifTag tag;
    return ifd.FindTag(&tag, id, nullptr) == 0 && TagValues(tag, out, count, found);
}

int16_t QanZTiffExifOlympus::GetWB(double* gainR, double* gainB)
{
    double r = 1.0;
    double b = 1.0;
    int32_t red[2] = {0, 0};
    int32_t blue[2] = {0, 0};
    int32_t nr = 0;
    int32_t nb = 0;
    int16_t result = -1;
    if (MakerNoteValues(kTagRedBalance, red, 2, &nr) && MakerNoteValues(kTagBlueBalance, blue, 2, &nb) && nr == 2 &&
        nb == 2 && red[0] > 0 && blue[0] > 0) {
        r = red[1] / 64.0 * red[0] / 256.0;
        b = blue[1] / 64.0 * blue[0] / 256.0;
        result = 0;
    } else {
        int32_t levels[2] = {0, 0};
        int32_t n = 0;
        if (IFDValues(m_ImageProcessing, kTagWBRBLevels, levels, 2, &n) && n == 2 && levels[0] > 0 && levels[1] > 0) {
            r = levels[0] / 256.0;
            b = levels[1] / 256.0;
            result = 0;
        }
    }
    if (gainR)
        *gainR = r;
    if (gainB)
        *gainB = b;
    return result;
}

int16_t QanZTiffExifOlympus::GetColorMatrix(QanZMatrix3* matrix)
{
    if (!matrix)
        return -1;
    *matrix = QanZMatrix3::Unit();
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, kTagColorMatrix) != 0 || tag.count < 9)
        return 0;
    QanZMatrix3 m;
    for (uint32_t k = 0; k < 9; ++k) {
        int32_t v = 0;
        if (tag.GetValueAsInt(&v, k) != 0)
            return 0;
        // Stored as 16-bit words that are signed.
        m.E(static_cast<int32_t>(k)) = static_cast<int16_t>(v) / 256.0;
    }
    *matrix = m;
    return 0;
}

int16_t QanZTiffExifOlympus::GetBlackLevels(uint16_t levels[4])
{
    int32_t v[4] = {0, 0, 0, 0};
    int32_t n = 0;
    if (!(MakerNoteValues(kTagBlackLevel, v, 4, &n) && n == 4)) {
        QanZTiffExifTag tag;
        if (!(m_ImageProcessing.FindTag(&tag, kTagBlackLevel2, nullptr) == 0 && tag.count == 4 &&
              TagValues(tag, v, 4, &n) && n == 4)) {
            v[0] = v[1] = v[2] = v[3] = 0;
        }
    }
    for (int i = 0; i < 4; ++i)
        levels[i] = static_cast<uint16_t>(v[i] < 0 ? 0 : v[i] > 65535 ? 65535 : v[i]);
    return 0;
}

int16_t QanZTiffExifOlympus::GetToneIndex(uint16_t* index)
{
    int32_t v = 1;
    if (!MakerNoteValues(kTagToneIndex, &v, 1, nullptr))
        v = 1;
    if (index)
        *index = static_cast<uint16_t>(v);
    return 0;
}

int32_t QanZTiffExifOlympus::GetValidBits()
{
    int32_t v = -1;
    if (MakerNoteValues(kTagValidBits, &v, 1, nullptr) || IFDValues(m_ImageProcessing, kTagValidBits2, &v, 1, nullptr))
        return v;
    return -1;
}

int32_t QanZTiffExifOlympus::GetInterleave()
{
    int32_t v = -1;
    return MakerNoteValues(kTagInterleave, &v, 1, nullptr) ? v : -1;
}

const uint16_t* QanZTiffExifOlympus::GetToneTable(int32_t, int32_t* count, int32_t* maximum)
{
    // The three built-in camera tone curves are data still to be supplied.
    if (count)
        *count = 0;
    if (maximum)
        *maximum = 65535;
    return nullptr;
}
