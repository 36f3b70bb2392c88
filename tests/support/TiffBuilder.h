#pragma once
// Builds TIFF structures and JPEG files byte by byte for reader and writer tests,
// independently of the code under test: any layout, including broken ones (IFD
// chains that loop, entries of unknown types, values past the end).
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class TiffBuilder {
public:
    struct Entry {
        uint16_t id;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> bytes; // the value in the file's order
        bool raw = false;           // bytes is the 4-byte value field itself
    };

    explicit TiffBuilder(bool bigEndian, uint16_t magic = 42) : m_Big(bigEndian)
    {
        m_Bytes = {static_cast<uint8_t>(bigEndian ? 'M' : 'I'), static_cast<uint8_t>(bigEndian ? 'M' : 'I')};
        Put16(magic);
        Put32(0);
    }

    bool BigEndian() const { return m_Big; }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

    // --- Values in the builder's byte order -----------------------------------
    std::vector<uint8_t> U16(uint32_t v) const
    {
        return m_Big ? std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}
                     : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)};
    }
    std::vector<uint8_t> U32(uint32_t v) const
    {
        if (m_Big)
            return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    Entry Short(uint16_t id, const std::vector<uint32_t>& values) const
    {
        Entry e{id, 3, static_cast<uint32_t>(values.size()), {}, false};
        for (uint32_t v : values)
            Append(e.bytes, U16(v));
        return e;
    }
    Entry Long(uint16_t id, const std::vector<uint32_t>& values, uint16_t type = 4) const
    {
        Entry e{id, type, static_cast<uint32_t>(values.size()), {}, false};
        for (uint32_t v : values)
            Append(e.bytes, U32(v));
        return e;
    }
    Entry Ascii(uint16_t id, const std::string& text) const
    {
        Entry e{id, 2, static_cast<uint32_t>(text.size() + 1), std::vector<uint8_t>(text.begin(), text.end()), false};
        e.bytes.push_back(0);
        return e;
    }
    Entry Rational(uint16_t id, const std::vector<std::pair<uint32_t, uint32_t>>& values) const
    {
        Entry e{id, 5, static_cast<uint32_t>(values.size()), {}, false};
        for (const auto& [n, d] : values) {
            Append(e.bytes, U32(n));
            Append(e.bytes, U32(d));
        }
        return e;
    }
    static Entry Bytes(uint16_t id, uint16_t type, const std::vector<uint8_t>& bytes)
    {
        return Entry{id, type, static_cast<uint32_t>(bytes.size()), bytes, false};
    }
    // An entry whose value field is given raw (any type and count, values
    // anywhere or nowhere).
    Entry Raw(uint16_t id, uint16_t type, uint32_t count, uint32_t field) const
    {
        return Entry{id, type, count, U32(field), true};
    }

    // --- Layout -----------------------------------------------------------------
    // Appends an IFD at the next even position, its longer values right behind
    // it (each padded to an even length); returns the IFD's offset.
    uint32_t AddIFD(const std::vector<Entry>& entries, uint32_t next = 0)
    {
        Align();
        const uint32_t at = Size();
        uint32_t values = at + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        std::vector<uint8_t> area;
        Put16(static_cast<uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            Put16(e.id);
            Put16(e.type);
            Put32(e.count);
            if (e.raw) {
                Append(m_Bytes, e.bytes);
            } else if (e.bytes.size() <= 4) {
                std::vector<uint8_t> field = e.bytes;
                field.resize(4, 0);
                Append(m_Bytes, field);
            } else {
                Put32(values + static_cast<uint32_t>(area.size()));
                Append(area, e.bytes);
                if (area.size() & 1)
                    area.push_back(0);
            }
        }
        Put32(next);
        Append(m_Bytes, area);
        return at;
    }
    // Appends raw bytes at the next even position; returns their offset.
    uint32_t AddData(const std::vector<uint8_t>& bytes)
    {
        Align();
        const uint32_t at = Size();
        Append(m_Bytes, bytes);
        return at;
    }
    void SetFirst(uint32_t offset) { Patch32(4, offset); }
    // Sets the next-IFD field of the IFD at offset.
    void SetNext(uint32_t ifdOffset, uint32_t next)
    {
        const uint32_t count = Get16(ifdOffset);
        Patch32(ifdOffset + 2 + 12 * count, next);
    }
    // Position of entry i of the IFD at offset.
    static uint32_t EntryPosition(uint32_t ifdOffset, uint32_t i) { return ifdOffset + 2 + 12 * i; }
    void Patch32(uint32_t at, uint32_t v)
    {
        const std::vector<uint8_t> b = U32(v);
        std::copy(b.begin(), b.end(), m_Bytes.begin() + at);
    }
    uint32_t Get16(uint32_t at) const
    {
        return m_Big ? (m_Bytes[at] << 8) | m_Bytes[at + 1] : (m_Bytes[at + 1] << 8) | m_Bytes[at];
    }
    uint32_t Size() const { return static_cast<uint32_t>(m_Bytes.size()); }

    // --- JPEG -------------------------------------------------------------------
    static std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& payload)
    {
        const size_t length = payload.size() + 2;
        std::vector<uint8_t> s = {0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
        Append(s, payload);
        return s;
    }
    static std::vector<uint8_t> ExifSegment(const std::vector<uint8_t>& tiff)
    {
        std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
        Append(payload, tiff);
        return Segment(0xE1, payload);
    }
    // SOI, the given segments, a frame header of width × height, a scan, EOI.
    static std::vector<uint8_t> Jpeg(const std::vector<std::vector<uint8_t>>& segments, uint16_t width = 8,
                                     uint16_t height = 8)
    {
        std::vector<uint8_t> j = {0xFF, 0xD8};
        for (const auto& s : segments)
            Append(j, s);
        Append(j, Segment(0xC0, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1,
                                 0x11, 0}));
        Append(j, Segment(0xDA, {1, 1, 0, 0, 63, 0}));
        Append(j, {0x3F, 0xFF, 0xD9});
        return j;
    }

private:
    static void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
    {
        to.insert(to.end(), bytes.begin(), bytes.end());
    }
    void Put16(uint32_t v) { Append(m_Bytes, U16(v)); }
    void Put32(uint32_t v) { Append(m_Bytes, U32(v)); }
    void Align()
    {
        if (m_Bytes.size() & 1)
            m_Bytes.push_back(0);
    }

    bool m_Big;
    std::vector<uint8_t> m_Bytes;
};

} // namespace testsupport
