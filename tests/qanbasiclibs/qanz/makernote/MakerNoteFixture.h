#pragma once
// Helpers of the maker-note tests: tags made in memory, a camera table of the
// tests' own (model ids no camera has), and maker notes and files built byte by
// byte independently of the code under test.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TiffBuilder.h"

namespace makernotetest {

using Bytes = std::vector<uint8_t>;

inline QanZTiffExifTag Short(uint16_t id, const std::vector<uint16_t>& v)
{
    QanZTiffExifTag t;
    t.SetSHORT(id, v.data(), static_cast<int32_t>(v.size()));
    return t;
}
inline QanZTiffExifTag SShort(uint16_t id, const std::vector<int16_t>& v)
{
    QanZTiffExifTag t;
    t.SetSSHORT(id, v.data(), static_cast<int32_t>(v.size()));
    return t;
}
inline QanZTiffExifTag Long(uint16_t id, const std::vector<uint32_t>& v)
{
    QanZTiffExifTag t;
    t.SetLONG(id, v.data(), static_cast<int32_t>(v.size()));
    return t;
}
inline QanZTiffExifTag Byte(uint16_t id, const Bytes& v)
{
    QanZTiffExifTag t;
    t.SetBYTE(id, v.data(), static_cast<int32_t>(v.size()));
    return t;
}
inline QanZTiffExifTag Undefined(uint16_t id, const Bytes& v)
{
    QanZTiffExifTag t;
    t.SetUNDEFINED(id, v.data(), static_cast<int32_t>(v.size()));
    return t;
}
inline QanZTiffExifTag Ascii(uint16_t id, const char* text)
{
    QanZTiffExifTag t;
    t.SetASCII(id, text);
    return t;
}
// A tag of a signed 8-bit or 32-bit type, its value given as raw host bytes.
inline QanZTiffExifTag Raw(uint16_t id, int32_t type, uint32_t count, const void* values, size_t bytes)
{
    QanZTiffExifTag t;
    t.SetUNDEFINED(id, static_cast<const uint8_t*>(values), static_cast<int32_t>(bytes));
    t.type = type;
    t.count = count;
    return t;
}

// Big- or little-endian numbers for UNDEFINED values.
inline void Put16(Bytes& b, uint32_t v, bool big)
{
    if (big) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    } else {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
}
inline void Put32(Bytes& b, uint32_t v, bool big)
{
    if (big) {
        Put16(b, v >> 16, true);
        Put16(b, v & 0xFFFF, true);
    } else {
        Put16(b, v & 0xFFFF, false);
        Put16(b, v >> 16, false);
    }
}

// The tests' camera list: model id 90000 + 10 * type for every type 1 to 37.
class TestCameraTable {
public:
    TestCameraTable()
    {
        for (int32_t t = 1; t <= 37; ++t)
            m_Rows[t - 1] = {static_cast<uint32_t>(90000 + 10 * t), t};
        QanZTiffExifTorvex::SetModelIdTable(m_Rows, 37);
    }
    ~TestCameraTable() { QanZTiffExifTorvex::ResetCameraTables(); }
    static uint32_t ModelId(int32_t type) { return static_cast<uint32_t>(90000 + 10 * type + 7); }

private:
    QanZTiffExifTorvex::ModelIdRow m_Rows[37];
};

// A maker-note model of a camera type of the test table.
inline void SetCameraType(QanZTiffExifTorvex& model, int32_t type)
{
    model.SetMakerNoteTag(Long(5, {TestCameraTable::ModelId(type)}), 0);
}

// One maker-note entry: its value in the maker note's byte order.
struct NoteEntry {
    uint16_t id;
    uint16_t type;
    uint32_t count;
    Bytes value;
};

// A maker note: header, IFD, out-of-line values. A stored offset is the value's
// position from the maker note's first byte plus base (the maker note's own
// position from the offset base).
inline Bytes BuildNote(const Bytes& header, bool big, const std::vector<NoteEntry>& entries, uint32_t base)
{
    Bytes note = header;
    const uint32_t ifdSize = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    uint32_t valueAt = static_cast<uint32_t>(header.size()) + ifdSize;
    Bytes values;
    Put16(note, static_cast<uint32_t>(entries.size()), big);
    for (const NoteEntry& e : entries) {
        Put16(note, e.id, big);
        Put16(note, e.type, big);
        Put32(note, e.count, big);
        if (e.value.size() <= 4) {
            Bytes field = e.value;
            field.resize(4, 0);
            note.insert(note.end(), field.begin(), field.end());
        } else {
            Put32(note, valueAt + static_cast<uint32_t>(values.size()) + base, big);
            values.insert(values.end(), e.value.begin(), e.value.end());
            if (values.size() & 1)
                values.push_back(0);
        }
    }
    Put32(note, 0, big);
    note.insert(note.end(), values.begin(), values.end());
    return note;
}

// The maker-note headers.
inline Bytes ShortHeader(bool big)
{
    return {'K', 'V', 'T', 0, uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
}
inline Bytes LongHeader(bool big)
{
    return {'T', 'O', 'R', 'V', 'E', 'X', ' ', 0, uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
}

// A TIFF file whose Exif IFD holds one MakerNote. makeNote receives the maker
// note's position from the TIFF header and returns its bytes.
template <class MakeNote>
Bytes TiffWithNote(bool big, MakeNote makeNote, const std::string& make = "TORVEX")
{
    testsupport::TiffBuilder b(big);
    const uint32_t ifd0 = b.AddIFD({b.Ascii(271, make), b.Raw(34665, 4, 1, 0)});
    b.SetFirst(ifd0);
    const uint32_t exifAt = (b.Size() + 1) & ~1u;
    const uint32_t noteAt = exifAt + 2 + 12 + 4;
    const Bytes note = makeNote(noteAt);
    const uint32_t exif = b.AddIFD({testsupport::TiffBuilder::Bytes(37500, 7, note)});
    EXPECT_EQ(exif, exifAt);
    b.Patch32(testsupport::TiffBuilder::EntryPosition(ifd0, 1) + 8, exif);
    return b.Bytes();
}

inline int16_t ReadInto(QanZTiffExif& model, const Bytes& bytes)
{
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return model.Read(&storage);
}

// The model's bytes as its writer writes them.
inline Bytes Written(QanZTiffExif& model)
{
    QanZBufferINT8U out;
    if (model.WriteToMemory(out) != 0)
        return {};
    return Bytes(out.GetData(), out.GetData() + out.GetValidCount());
}

} // namespace makernotetest
