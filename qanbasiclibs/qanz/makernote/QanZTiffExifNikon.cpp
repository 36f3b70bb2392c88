#include "qanbasiclibs/qanz/makernote/QanZTiffExifNikon.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

namespace {

// Black levels by camera model and ISO speed. Each entry applies to shots from
// its ISO up to the next entry's of the same model. No camera's levels are
// given yet; files that carry their own black-level tag need none.
struct BlackLevelEntry {
    const char* model;
    int32_t iso;
    uint16_t levels[4];
};
constexpr BlackLevelEntry kBlackLevels[] = {{nullptr, 0, {0, 0, 0, 0}}};

constexpr int32_t kType2Header = 18; // "Nikon\0\2\x10\0\0" and a TIFF header
constexpr int32_t kType1Header = 8;

} // namespace

int32_t QanZTiffExifNikon::IsMakerNoteHeader(const uint8_t* bytes, int32_t length)
{
    m_HeaderSize = -1;
    if (!bytes || length < 2)
        return -1;
    if (length >= kType2Header && std::memcmp(bytes, "Nikon\0\2", 7) == 0) {
        m_bHeaderBigEndian = bytes[10] == 'M' && bytes[11] == 'M';
        m_HeaderSize = kType2Header;
    } else if (length >= kType1Header && std::memcmp(bytes, "Nikon\0\1", 7) == 0) {
        m_HeaderSize = kType1Header;
    } else {
        QanZString make;
        if (GetMake(make, 0) != 0 || std::strncmp(make.GetText(), "NIKON", 5) != 0)
            return -1;
        m_HeaderSize = 0;
    }
    return m_HeaderSize;
}

int32_t QanZTiffExifNikon::GetMakerNoteHeaderSize()
{
    return m_HeaderSize < 0 ? 0 : m_HeaderSize;
}

int16_t QanZTiffExifNikon::WriteMakerNoteHeader(uint8_t* destination)
{
    if (m_HeaderSize == kType2Header) {
        const bool big = m_bMakerNoteBigEndian;
        const uint8_t header[kType2Header] = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0,
                                              static_cast<uint8_t>(big ? 'M' : 'I'), static_cast<uint8_t>(big ? 'M' : 'I'),
                                              static_cast<uint8_t>(big ? 0 : 42), static_cast<uint8_t>(big ? 42 : 0),
                                              static_cast<uint8_t>(big ? 0 : 8), 0, 0, static_cast<uint8_t>(big ? 8 : 0)};
        std::memcpy(destination, header, kType2Header);
    } else if (m_HeaderSize == kType1Header) {
        std::memcpy(destination, "Nikon\0\1\0", kType1Header);
    }
    return 0;
}

int32_t QanZTiffExifNikon::GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset)
{
    return m_HeaderSize == kType2Header ? tiffHeaderOffset + makerNoteValueOffset + 10 : tiffHeaderOffset;
}

bool QanZTiffExifNikon::IsMakerNoteBigEndian()
{
    return m_HeaderSize == kType2Header ? m_bHeaderBigEndian : IsBigEndian();
}

int32_t QanZTiffExifNikon::GetVersion()
{
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, kTagVersion) != 0 || !tag.HasData())
        return -1;
    const uint8_t* bytes = tag.value.GetData();
    const int32_t n = tag.value.GetValidCount();
    if (n < 1)
        return -1;
    // "0210" as UNDEFINED bytes; older notes keep a number.
    if (tag.type == kTypeUNDEFINED || tag.type == 2) {
        int32_t version = 0;
        for (int32_t i = 0; i < n && i < 4; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9')
                return -1;
            version = version * 10 + (bytes[i] - '0');
        }
        return version;
    }
    int32_t v = -1;
    return tag.GetValueAsInt(&v, 0) == 0 ? v : -1;
}

int16_t QanZTiffExifNikon::GetWB(double* gainR, double* gainB, double* brightness)
{
    double r = 1.0;
    double b = 1.0;
    int16_t result = -1;
    QanZTiffExifTag tag;
    if (GetVersion() >= 101 && GetMakerNoteTag(&tag, kTagWBLevels) == 0 && tag.count >= 2) {
        double vr = 0.0;
        double vb = 0.0;
        if (tag.GetValueAsDouble(&vr, 0) == 0 && tag.GetValueAsDouble(&vb, 1) == 0 && vr > 0.0 && vb > 0.0) {
            r = vr;
            b = vb;
            result = 0;
        }
    }
    if (gainR)
        *gainR = r;
    if (gainB)
        *gainB = b;
    if (brightness)
        *brightness = 1.0;
    return result;
}

int16_t QanZTiffExifNikon::GetColorMatrix(QanZMatrix3* matrix)
{
    if (matrix)
        *matrix = QanZMatrix3::Unit();
    return 0;
}

int16_t QanZTiffExifNikon::GetBlackLevels(uint16_t levels[4])
{
    QanZString model;
    const int32_t iso = GetISOSpeedRatings();
    if (GetModel(model, 0) == 0) {
        const BlackLevelEntry* found = nullptr;
        for (const BlackLevelEntry& e : kBlackLevels) {
            if (e.model && std::strcmp(e.model, model.GetText()) == 0 && iso >= e.iso)
                found = &e;
        }
        if (found) {
            std::memcpy(levels, found->levels, sizeof found->levels);
            return 0;
        }
    }
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, kTagBlackLevel) == 0 && tag.count >= 4) {
        for (uint32_t i = 0; i < 4; ++i) {
            int32_t v = 0;
            if (tag.GetValueAsInt(&v, i) != 0)
                return -1;
            levels[i] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
        }
        return 0;
    }
    return -1;
}
