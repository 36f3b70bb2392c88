#include "qanbasiclibs/qanz/formats/QanZPSFile.h"

#include <cstring>
#include <new>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

int16_t ReadAt(QanZStorage* s, int64_t at, void* out, int64_t n)
{
    if (at < 0 || n < 0 || at + n > s->GetSize() || at > INT32_MAX || n > INT32_MAX)
        return -1;
    const int16_t e = s->Seek(static_cast<int32_t>(at), QanZStorage::kSeekBegin);
    if (e != 0)
        return e;
    return n == 0 ? 0 : s->ReadBytes(out, static_cast<int32_t>(n));
}

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// PackBits into exactly want bytes; false when the data runs short or over.
bool UnpackBits(const uint8_t* in, size_t n, uint8_t* out, size_t want)
{
    size_t i = 0;
    size_t o = 0;
    while (o < want) {
        if (i >= n)
            return false;
        const int8_t c = static_cast<int8_t>(in[i++]);
        if (c >= 0) {
            const size_t run = static_cast<size_t>(c) + 1;
            if (i + run > n || o + run > want)
                return false;
            std::memcpy(out + o, in + i, run);
            i += run;
            o += run;
        } else if (c != -128) {
            const size_t run = static_cast<size_t>(1 - c);
            if (i >= n || o + run > want)
                return false;
            std::memset(out + o, in[i++], run);
            o += run;
        }
    }
    return true;
}

} // namespace

int16_t QanZPSFile::Open(QanZStorage* storage)
{
    if (!storage)
        return -1;
    m_pStorage = storage;
    uint8_t h[26];
    int16_t e = ReadAt(storage, 0, h, sizeof h);
    if (e != 0)
        return e;
    if (std::memcmp(h, "8BPS", 4) != 0 || Be16(h + 4) != 1)
        return kErrFormat;
    m_Channels = Be16(h + 12);
    m_Height = static_cast<int32_t>(Be32(h + 14));
    m_Width = static_cast<int32_t>(Be32(h + 18));
    m_Depth = Be16(h + 22);
    m_ColorMode = Be16(h + 24);
    if ((m_Depth != 8 && m_Depth != 16) || m_Channels < 1 || m_Channels > 56 || m_Width < 1 || m_Height < 1 ||
        m_Width > 300000 || m_Height > 300000)
        return kErrFormat;
    int64_t at = 26;
    uint8_t word[4];
    // Colour-mode data.
    if ((e = ReadAt(storage, at, word, 4)) != 0)
        return e;
    at += 4 + Be32(word);
    // Image resources: "8BIM", id, padded Pascal name, size, padded data.
    if ((e = ReadAt(storage, at, word, 4)) != 0)
        return e;
    const int64_t resourcesEnd = at + 4 + Be32(word);
    if (resourcesEnd > storage->GetSize())
        return -1;
    at += 4;
    std::vector<uint8_t> resources(static_cast<size_t>(resourcesEnd - at));
    if ((e = ReadAt(storage, at, resources.data(), resourcesEnd - at)) != 0)
        return e;
    m_Resources.SetFromBytes(resources.data(), static_cast<int32_t>(resources.size()));
    m_bResources = true;
    at = resourcesEnd;
    // Layer and mask information.
    if ((e = ReadAt(storage, at, word, 4)) != 0)
        return e;
    at += 4 + Be32(word);
    // Image data: compression, then the rows.
    uint8_t compression[2];
    if ((e = ReadAt(storage, at, compression, 2)) != 0)
        return e;
    m_Compression = Be16(compression);
    at += 2;
    const int64_t rows = static_cast<int64_t>(m_Height) * m_Channels;
    const int64_t rowBytes = static_cast<int64_t>(m_Width) * (m_Depth / 8);
    m_RowBytes.clear();
    m_RowOffsets.clear();
    if (m_Compression == 0) {
        m_DataStart = at;
        if (at + rows * rowBytes > storage->GetSize())
            return -1;
    } else if (m_Compression == 1) {
        if (at + rows * 2 > storage->GetSize())
            return -1;
        std::vector<uint8_t> counts(static_cast<size_t>(rows) * 2);
        if ((e = ReadAt(storage, at, counts.data(), rows * 2)) != 0)
            return e;
        at += rows * 2;
        m_RowBytes.resize(static_cast<size_t>(rows));
        m_RowOffsets.resize(static_cast<size_t>(rows));
        for (int64_t r = 0; r < rows; ++r) {
            m_RowBytes[static_cast<size_t>(r)] = Be16(counts.data() + 2 * r);
            m_RowOffsets[static_cast<size_t>(r)] = at;
            at += m_RowBytes[static_cast<size_t>(r)];
        }
        if (at > storage->GetSize())
            return -1;
    } else {
        return kErrFormat;
    }
    return 0;
}

int16_t QanZPSFile::ReadChannelRow(int32_t channel, int32_t row, std::vector<uint8_t>& out)
{
    if (!m_pStorage || channel < 0 || channel >= m_Channels || row < 0 || row >= m_Height)
        return -1;
    const int64_t rowBytes = static_cast<int64_t>(m_Width) * (m_Depth / 8);
    out.resize(static_cast<size_t>(rowBytes));
    const int64_t index = static_cast<int64_t>(channel) * m_Height + row;
    if (m_Compression == 0)
        return ReadAt(m_pStorage, m_DataStart + index * rowBytes, out.data(), rowBytes);
    const size_t i = static_cast<size_t>(index);
    std::vector<uint8_t> packed(m_RowBytes[i]);
    const int16_t e = ReadAt(m_pStorage, m_RowOffsets[i], packed.data(), m_RowBytes[i]);
    if (e != 0)
        return e;
    return UnpackBits(packed.data(), packed.size(), out.data(), out.size()) ? 0 : -1;
}
