// The byte map of TIFF and JPEG files: the regions the model claims, and the walk
// that reports them against the file with every overlap, every byte nothing
// claims (with any JPEG stream hidden in it) and the JPEG markers behind the
// Exif segment.
#include "qanbasiclibs/qanz/metadata/QanZTiffExifMap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

using Element = QanZMapAnalizeList::Element;

bool FitsPosition(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Adds a region whose position and size come from 64-bit arithmetic on the
// file's numbers; one that no 32-bit storage could hold is left out.
void AddChecked(QanZMapAnalizeList& list, int64_t offset, int64_t size, const QanZString& text)
{
    if (FitsPosition(offset) && size >= 0 && size <= INT32_MAX)
        list.AddRegion(static_cast<int32_t>(offset), static_cast<int32_t>(size), text);
}

// The values of tag id of the IFD as LONG numbers, when it has them as SHORT,
// LONG or IFD values (TIFF lets strip tags be either width).
bool PositionsOf(QanZTiffExifIFD& ifd, uint16_t id, QanZBuffer<uint32_t>& out)
{
    QanZTiffExifTag tag;
    if (ifd.FindTag(&tag, id, nullptr) != 0 || !tag.HasData())
        return false;
    if (tag.type != QanZTiffExifTypeDefine::kTypeLONG && tag.type != QanZTiffExifTypeDefine::kTypeIFD &&
        tag.type != QanZTiffExifTypeDefine::kTypeSHORT)
        return false;
    return tag.GetValuesAsLONG(out) == 0;
}

// Reads a file through a window, so that the byte-by-byte scans of gaps and
// entropy-coded data do not cost one storage call per byte. Positions are
// absolute; a failed seek or read answers false.
class Reader {
public:
    explicit Reader(QanZStorage* storage) : m_Storage(storage) {}

    // Positions the storage as a direct seek would; false when it cannot.
    bool Seek(int64_t position)
    {
        if (!m_Storage || !FitsPosition(position) || position < 0 ||
            m_Storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin) != 0)
            return false;
        m_Position = position;
        return true;
    }
    // The byte at the current position, which then advances.
    bool Next(uint8_t* byte)
    {
        if (m_Position < m_WindowStart || m_Position >= m_WindowStart + m_WindowSize) {
            if (!Fill())
                return false;
        }
        *byte = m_Window[static_cast<size_t>(m_Position - m_WindowStart)];
        ++m_Position;
        return true;
    }
    int64_t Position() const { return m_Position; }

private:
    bool Fill()
    {
        static constexpr int32_t kWindow = 65536;
        if (!FitsPosition(m_Position) || m_Storage->Seek(static_cast<int32_t>(m_Position), QanZStorage::kSeekBegin) != 0)
            return false;
        const int32_t size = m_Storage->GetSize();
        int64_t n = kWindow;
        if (size >= 0 && m_Position + n > size)
            n = size - m_Position;
        if (n <= 0)
            return false;
        m_Window.resize(static_cast<size_t>(n));
        if (m_Storage->ReadBytes(m_Window.data(), static_cast<int32_t>(n)) != 0) {
            m_WindowSize = 0;
            return false;
        }
        m_WindowStart = m_Position;
        m_WindowSize = n;
        return true;
    }

    QanZStorage* m_Storage;
    int64_t m_Position = 0;
    std::vector<uint8_t> m_Window;
    int64_t m_WindowStart = 0;
    int64_t m_WindowSize = 0;
};

} // namespace

// --- The region list --------------------------------------------------------------------

int16_t QanZMapAnalizeList::AddRegion(int32_t offset, int32_t size, const QanZString& text)
{
    auto* element = new (std::nothrow) Element(QanZMapAnalizeElement{offset, size, text});
    if (!element)
        return -1;
    // From the end: regions mostly come in ascending order.
    int32_t index = GetCount();
    for (const QanZListElement* e = m_Top.m_Prev; e != &m_Top; e = e->m_Prev, --index) {
        if (static_cast<const Element*>(e)->m_Data.offset <= offset)
            break;
    }
    if (InsertAt(element, index) != 0) {
        delete element;
        return -1;
    }
    return 0;
}

int16_t QanZMapAnalizeList::RemoveRegion(int32_t offset, int32_t size)
{
    int32_t index = 0;
    for (const QanZListElement* e = m_Top.m_Next; e != &m_Top; e = e->m_Next, ++index) {
        const QanZMapAnalizeElement& region = static_cast<const Element*>(e)->m_Data;
        if (region.offset == offset && (size < 0 || region.size == size))
            return DeleteAt(index) == 0 ? 0 : -1;
    }
    return 1;
}

// --- Regions of IFDs ------------------------------------------------------------------------

int16_t QanZTiffExifMapIFD(QanZMapAnalizeList& list, QanZTiffExifIFD& ifd, const char* label, int32_t base,
                           const QanZTiffExifTagName* names)
{
    const int64_t p = static_cast<int64_t>(base) + ifd.offset;
    QanZString text;
    text.Format("%s EntryNum(TagCount=%d) OffsetOrg=0x%08x\n", label, static_cast<int>(ifd.entryCount),
                static_cast<unsigned>(base));
    AddChecked(list, p, 2, text);

    // Each tag's line serves its entry and its value: made once.
    std::vector<QanZString> lines(static_cast<size_t>(ifd.entryCount));
    for (int32_t i = 0; i < ifd.entryCount; ++i) {
        if (const QanZTiffExifTag* tag = ifd.tags.GetAt(i))
            tag->Dump(lines[static_cast<size_t>(i)], names);
    }
    int64_t r = p + 2;
    for (int32_t i = 0; i < ifd.entryCount; ++i, r += QanZTiffExifTypeDefine::kEntrySize) {
        const QanZTiffExifTag* tag = ifd.tags.GetAt(i);
        if (!tag || tag->valueOffset == 0)
            continue;
        text = label;
        text += " ";
        text += lines[static_cast<size_t>(i)];
        const int64_t q =
            tag->entryIndex >= 0 ? p + 2 + static_cast<int64_t>(QanZTiffExifTypeDefine::kEntrySize) * tag->entryIndex
                                 : r;
        AddChecked(list, q, QanZTiffExifTypeDefine::kEntrySize, text);
    }
    const int64_t next = ifd.storedEntryCount >= 0
                             ? p + 2 + static_cast<int64_t>(QanZTiffExifTypeDefine::kEntrySize) * ifd.storedEntryCount
                             : r;
    AddChecked(list, next, 4, QanZString("NextIFDPointer\n"));

    for (int32_t i = 0; i < ifd.entryCount; ++i) {
        const QanZTiffExifTag* tag = ifd.tags.GetAt(i);
        const int32_t elementSize = tag ? QanZTiffExifBasicFunctions::GetTypeSize(tag->type) : 0;
        if (elementSize <= 0)
            continue;
        const int64_t size = static_cast<int64_t>(elementSize) * tag->count;
        if (size <= QanZTiffExifTypeDefine::kInlineValueSize)
            continue;
        text = label;
        text += " Value ";
        text += lines[static_cast<size_t>(i)];
        AddChecked(list, static_cast<int64_t>(base) + tag->valueOffset, size, text);
    }
    return 0;
}

int16_t QanZTiffExifMapImageData(QanZMapAnalizeList& list, QanZTiffExifIFD& ifd, const char* label, int32_t base)
{
    struct Pair {
        uint16_t positions;
        uint16_t counts;
        const char* format;
    };
    static constexpr Pair kPairs[] = {
        {QanZTiffExifTypeDefine::kTagStripOffsets, QanZTiffExifTypeDefine::kTagStripByteCounts, "%s Strip=%d/%d\n"},
        {QanZTiffExifTypeDefine::kTagJPEGInterchangeFormat, QanZTiffExifTypeDefine::kTagJPEGInterchangeFormatLength,
         "%s Jpeg No=%d/%d\n"},
    };
    for (const Pair& pair : kPairs) {
        QanZBuffer<uint32_t> positions;
        QanZBuffer<uint32_t> counts;
        if (!PositionsOf(ifd, pair.positions, positions) || !PositionsOf(ifd, pair.counts, counts))
            continue;
        const int32_t n = std::min(positions.GetValidCount(), counts.GetValidCount());
        QanZString text;
        for (int32_t k = 0; k < n; ++k) {
            text.Format(pair.format, label, k + 1, n);
            AddChecked(list, static_cast<int64_t>(base) + positions.GetData()[k], counts.GetData()[k], text);
        }
    }
    return 0;
}

// --- The model's map ------------------------------------------------------------------------

int16_t QanZTiffExif::DumpHeader(QanZMapAnalizeList& list)
{
    const int32_t h = m_nTiffHeaderOffset;
    // A JPEG file without an Exif segment has no TIFF structure to map.
    if (!m_bTiff && m_nExifSegmentStart < 0)
        return 0;
    list.AddRegion(h, 2, QanZString(m_bBigEndian ? "TIFF Header : Endean = Big\n" : "TIFF Header : Endean = Little\n"));
    QanZString text;
    text.Format("TIFF Header : MagicNo = 0x%04x\n", static_cast<unsigned>(m_nMagicNumber));
    AddChecked(list, static_cast<int64_t>(h) + 2, 2, text);
    AddChecked(list, static_cast<int64_t>(h) + 4, 4, QanZString("TIFF Header : 0th IFD Offset\n"));

    const auto* names = static_cast<const QanZTiffExifTagName*>(m_pUserData);
    QanZString label;
    struct ListLabel {
        int32_t kind;
        const char* format;
    };
    const ListLabel lists[] = {
        {kListMain, "IFD%d"},
        {kListExif, m_bHasExifIFD ? "Exif-IFD%d" : "Exif-IFD%d (Self-Created Data)"},
        {kListInterop, "Interoperability-IFD%d"},
        {kListSub, "Sub-IFD%d"},
        // The model reads the GPS IFDs too: their bytes are claimed like the others'.
        {kListGPS, "GPS-IFD%d"},
    };
    for (const ListLabel& l : lists) {
        for (int32_t i = 0; i < IFDCountOf(l.kind); ++i) {
            label.Format(l.format, i);
            if (QanZTiffExifIFD* ifd = IFDAt(l.kind, i))
                QanZTiffExifMapIFD(list, *ifd, label.GetText(), h, names);
        }
    }
    const ListLabel images[] = {{kListMain, "IFD%d Image"}, {kListSub, "Sub-IFD%d Image"}};
    for (const ListLabel& l : images) {
        for (int32_t i = 0; i < IFDCountOf(l.kind); ++i) {
            label.Format(l.format, i);
            if (QanZTiffExifIFD* ifd = IFDAt(l.kind, i))
                QanZTiffExifMapImageData(list, *ifd, label.GetText(), h);
        }
    }
    return 0;
}

int16_t QanZTiffExif::DumpJpegMap(QanZTiffExifMessageFunc callback, void* user, QanZStorage* storage)
{
    if (QanZTiffExif* makerNoteObject = m_MakerNoteObject.Get()) {
        if (makerNoteObject != this)
            return makerNoteObject->DumpJpegMap(callback, user, storage);
    }
    QanZMapAnalizeList list;
    const int16_t code = DumpHeader(list);
    if (code != 0)
        return code;

    const bool jpeg = !m_bTiff;
    const bool exif = jpeg && m_nExifSegmentStart >= 0;
    if (exif) {
        AddChecked(list, m_nJpegStart, static_cast<int64_t>(m_nExifSegmentStart) - m_nJpegStart,
                   QanZString("SOI ～ APP1\n"));
        list.AddRegion(m_nExifSegmentStart, 10, QanZString("APP1 Marker + Exif\\0\\0\n"));
    } else if (jpeg) {
        AddChecked(list, m_nJpegStart, 2, QanZString("SOI\n"));
    }

    QanZString line;
    auto emit = [&](const QanZString& text) { CallMessageFunc(text.GetText(), callback, user); };
    auto emitFormat = [&](const char* format, auto... args) {
        line.Format(format, args...);
        emit(line);
    };
    Reader reader(storage);

    // A gap of n bytes from c: its first bytes, and every whole JPEG stream in it.
    auto gap = [&](int64_t c, int64_t n) {
        emitFormat("0x%08x - 0x%08x : UnReferenced Data (Bytes=%d) ", static_cast<unsigned>(c),
                   static_cast<unsigned>(c + n - 1), static_cast<int>(n));
        if (!reader.Seek(c)) {
            emit(QanZString("\n"));
            return;
        }
        QanZString bytes;
        uint8_t b = 0;
        for (int64_t i = 0; i < n && i < 16; ++i) {
            if (!reader.Next(&b))
                break;
            line.Format("%02x ", static_cast<unsigned>(b));
            bytes += line;
        }
        bytes += "\n";
        emit(bytes);
        if (!reader.Seek(c))
            return;
        bool armed = false;
        bool inStream = false;
        QanZString soi;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t at = c + i;
            if (!reader.Next(&b))
                break;
            if (!armed) {
                armed = b == 0xFF;
                continue;
            }
            if (b == 0xFF)
                continue;
            armed = false;
            if (b == 0xD8 && !inStream) {
                inStream = true;
                soi.Format("\t\tSOI:0x%08x ", static_cast<unsigned>(at - 1));
            } else if (b == 0xD9 && inStream) {
                emit(soi);
                emitFormat("EOI:0x%08x\n", static_cast<unsigned>(at - 1));
                inStream = false;
            }
        }
    };

    int64_t covered = 0;
    bool stopped = false;
    for (const QanZListElement* e = list.m_Top.m_Next; e != &list.m_Top && !stopped; e = e->m_Next) {
        const QanZMapAnalizeElement& region = static_cast<const Element*>(e)->m_Data;
        const int64_t a = region.offset;
        const int64_t end = a + region.size;
        if (covered < a)
            gap(covered, a - covered);
        if (a < covered) {
            emitFormat("OVERWRAP 0x%08x - 0x%08x : %s", static_cast<unsigned>(a), static_cast<unsigned>(end - 1),
                       region.text.GetText());
        } else if (end <= 0) {
            stopped = true;
            break;
        } else {
            emitFormat("0x%08x - 0x%08x : %s", static_cast<unsigned>(a), static_cast<unsigned>(end - 1),
                       region.text.GetText());
        }
        if (end > covered)
            covered = end;
    }
    if (!storage)
        return 0;
    if (!stopped) {
        int64_t last = 0;
        if (!jpeg)
            last = storage->GetSize();
        else if (exif)
            last = static_cast<int64_t>(m_nExifSegmentStart) + m_nExifSegmentLength;
        else
            last = static_cast<int64_t>(m_nJpegStart) + 2;
        if (covered < last)
            gap(covered, last - covered);
    }

    if (jpeg) {
        int64_t h = exif ? static_cast<int64_t>(m_nExifSegmentStart) + m_nExifSegmentLength
                         : static_cast<int64_t>(m_nJpegStart) + 2;
        if (!reader.Seek(h)) {
            emitFormat("0x%08x -            : JPEG Marker (0x%02x 0x%02x) Unexpected EOF\n", static_cast<unsigned>(h),
                       0u, 0u);
        } else {
            for (;;) {
                uint8_t b0 = 0;
                uint8_t b1 = 0;
                if (!reader.Next(&b0) || !reader.Next(&b1)) {
                    emitFormat("0x%08x -            : Unexpected EOF\n", static_cast<unsigned>(h));
                    break;
                }
                int64_t next = 0;
                if (b0 == 0xFF) {
                    if (b1 == 0xD9) {
                        emitFormat("0x%08x - 0x%08x : EOI\n", static_cast<unsigned>(h), static_cast<unsigned>(h + 1));
                        break;
                    }
                    if (b1 == 0x00 || b1 == 0xFF) {
                        emitFormat(b1 == 0x00 ? "0x%08x - 0x%08x : Zero(0x00)\n" : "0x%08x - 0x%08x : FF(0xff)\n",
                                   static_cast<unsigned>(h), static_cast<unsigned>(h + 1));
                        next = h + 2;
                    } else if ((b1 >= 0xD0 && b1 <= 0xD7) || b1 == 0x01) {
                        // Restart markers and TEM carry no length.
                        emitFormat("0x%08x - 0x%08x : JPEG Marker (0x%02x 0x%02x) Bytes=2\n", static_cast<unsigned>(h),
                                   static_cast<unsigned>(h + 1), static_cast<unsigned>(b0),
                                   static_cast<unsigned>(b1));
                        next = h + 2;
                    } else {
                        uint8_t l0 = 0;
                        uint8_t l1 = 0;
                        if (!reader.Next(&l0) || !reader.Next(&l1)) {
                            emitFormat("0x%08x -            : Unexpected EOF\n", static_cast<unsigned>(h + 2));
                            break;
                        }
                        const int32_t length = (l0 << 8) | l1;
                        emitFormat("0x%08x - 0x%08x : JPEG Marker (0x%02x 0x%02x) Bytes=%d\n",
                                   static_cast<unsigned>(h), static_cast<unsigned>(h + 3), static_cast<unsigned>(b0),
                                   static_cast<unsigned>(b1), length + 2);
                        next = h + length + 2;
                    }
                } else if (b1 == 0xFF) {
                    next = h + 1;
                } else {
                    // Entropy-coded data: up to the next 0xFF.
                    uint8_t b = 0;
                    bool found = false;
                    while (reader.Next(&b)) {
                        if (b == 0xFF) {
                            found = true;
                            break;
                        }
                    }
                    if (!found)
                        break;
                    next = reader.Position() - 1;
                }
                if (!reader.Seek(next)) {
                    emitFormat("0x%08x -            : JPEG Marker (0x%02x 0x%02x) Unexpected EOF\n",
                               static_cast<unsigned>(next), static_cast<unsigned>(b0), static_cast<unsigned>(b1));
                    break;
                }
                h = next;
            }
        }
        const int64_t p = reader.Position();
        const int64_t s = storage->GetSize();
        if (p < s)
            emitFormat("0x%08x - 0x%08x : UnReferenced Data (Bytes=%d) ", static_cast<unsigned>(p),
                       static_cast<unsigned>(s - 1), static_cast<int>(s - p));
    }
    emit(QanZString("EOF\n"));
    return 0;
}

// --- The maker-note level ---------------------------------------------------------------------

int16_t QanZTiffExifWithMakerNote::DumpHeader(QanZMapAnalizeList& list)
{
    const int16_t result = QanZTiffExif::DumpHeader(list);
    if (result != 0 || GetMakerNoteTagCount() < 1)
        return result;
    // The maker note: DNGPrivateData of a DNG, else MakerNote of the first Exif
    // IFD that has one.
    QanZTiffExifTag tag;
    bool found = GetFileKind() == kFileKindDng && GetTag(&tag, 0, kTagDNGPrivateData, nullptr) == 0;
    for (int32_t n = 0; !found && n < GetExifIFDCount(); ++n)
        found = GetExifTag(&tag, n, kTagMakerNote, nullptr) == 0;
    if (!found)
        return result;
    const int32_t t = m_nTiffHeaderOffset;
    const int64_t at = static_cast<int64_t>(t) + tag.valueOffset;
    const int64_t size = tag.GetValueSize();
    if (!FitsPosition(at) || size < 0 || size > INT32_MAX)
        return result;
    // The generic region of the tag's value gives way to the maker note's own.
    list.RemoveRegion(static_cast<int32_t>(at), static_cast<int32_t>(size));
    if (tag.HasData()) {
        // The header hook may record what it finds: a clone answers it.
        std::unique_ptr<QanZTiffExif> clone(Clone());
        auto* maker = dynamic_cast<QanZTiffExifWithMakerNote*>(clone.get());
        if (maker) {
            const int32_t header = maker->IsMakerNoteHeader(tag.value.GetData(), tag.value.GetValidCount());
            // A value that is not this maker's note has no header to show.
            if (header >= 0 && header != INT32_MAX) {
                QanZString text;
                text.Format("MakerNote Header [%s] (%dbyte)\n", GetKindName(), static_cast<int>(header));
                list.AddRegion(static_cast<int32_t>(at), header, text);
            }
        }
    }
    const int32_t base = GetMakerNoteOffset(t, static_cast<int32_t>(tag.valueOffset));
    QanZTiffExifMapIFD(list, m_MakerNoteIFD, "MakerNote IFD", base, m_MakerNoteTagNames);
    return result;
}
