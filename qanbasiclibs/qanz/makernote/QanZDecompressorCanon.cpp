#include "qanbasiclibs/qanz/makernote/QanZDecompressorCanon.h"

#include <algorithm>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

uint32_t Little32(const uint8_t* p)
{
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// Cameras that store two low bits per sample, by model identifier. None is
// listed yet.
constexpr uint32_t kLowBitModels[] = {0};

constexpr int32_t kReadChunk = 65536;

} // namespace

const QanZDecompressorCanon::TableSet* QanZDecompressorCanon::GetTables(int32_t) const
{
    // The three code-table sets of the CRW format are not available yet.
    return nullptr;
}

bool QanZDecompressorCanon::HasLowBits() const
{
    for (uint32_t id : kLowBitModels) {
        if (id != 0 && id == m_ModelId)
            return true;
    }
    return false;
}

bool QanZDecompressorCanon::BuildDecoder(const CodeTable& table, Decoder* decoder)
{
    if (!table.counts || !table.symbols)
        return false;
    int32_t total = 0;
    int32_t code = 0;
    for (int32_t length = 1; length <= 16; ++length) {
        const int32_t n = table.counts[length - 1];
        decoder->firstCode[length] = code;
        decoder->count[length] = n;
        decoder->firstIndex[length] = total;
        total += n;
        code = (code + n) << 1;
        // Codes of this length must fit in it.
        if (decoder->firstCode[length] + n > (1 << length))
            return false;
    }
    if (total > table.symbolCount || total == 0)
        return false;
    decoder->symbols.assign(table.symbols, table.symbols + total);
    return true;
}

bool QanZDecompressorCanon::FillBits()
{
    while (m_BitCount <= 56) {
        if (m_BufferAt >= m_Buffer.size()) {
            int32_t n = kReadChunk;
            m_Buffer.resize(static_cast<size_t>(kReadChunk));
            m_pStorage->Read(m_Buffer.data(), &n);
            if (n <= 0) {
                // The end of the data: what is buffered is all there is.
                m_Buffer.clear();
                m_BufferAt = 0;
                return m_BitCount > 0;
            }
            m_Buffer.resize(static_cast<size_t>(n));
            m_BufferAt = 0;
        }
        const uint8_t byte = m_Buffer[m_BufferAt++];
        // A 0xFF is followed by a stuffed 0x00.
        if (byte == 0xFF) {
            if (m_BufferAt >= m_Buffer.size()) {
                int32_t n = kReadChunk;
                m_Buffer.resize(static_cast<size_t>(kReadChunk));
                m_pStorage->Read(m_Buffer.data(), &n);
                m_Buffer.resize(static_cast<size_t>(std::max(n, 0)));
                m_BufferAt = 0;
            }
            if (m_BufferAt < m_Buffer.size() && m_Buffer[m_BufferAt] == 0)
                ++m_BufferAt;
        }
        m_Bits = (m_Bits << 8) | byte;
        m_BitCount += 8;
    }
    return true;
}

int32_t QanZDecompressorCanon::GetBits(int32_t n)
{
    if (n == 0)
        return 0;
    if (m_BitCount < n && (!FillBits() || m_BitCount < n)) {
        m_Failed = true;
        return 0;
    }
    m_BitCount -= n;
    return static_cast<int32_t>((m_Bits >> m_BitCount) & ((1u << n) - 1));
}

int32_t QanZDecompressorCanon::DecodeSymbol(const Decoder& d)
{
    int32_t code = 0;
    for (int32_t length = 1; length <= 16; ++length) {
        code = (code << 1) | GetBits(1);
        if (m_Failed)
            return -1;
        const int32_t offset = code - d.firstCode[length];
        if (offset >= 0 && offset < d.count[length])
            return d.symbols[static_cast<size_t>(d.firstIndex[length] + offset)];
    }
    m_Failed = true;
    return -1;
}

int16_t QanZDecompressorCanon::Open(QanZStorage* storage, const uint8_t* table, int32_t tableLength, QanZProgress*)
{
    Close();
    if (!storage || !table || tableLength < 16)
        return -1;
    const uint32_t number = Little32(table);
    const uint32_t codeOffset = Little32(table + 8);
    const TableSet* set = GetTables(static_cast<int32_t>(number));
    if (!set)
        return kErrNoTables;
    if (!BuildDecoder(set->first, &m_First) || !BuildDecoder(set->second, &m_Second))
        return -1;
    m_pStorage = storage;
    m_Start = storage->GetPos();
    const int64_t codes = static_cast<int64_t>(m_Start) + codeOffset;
    if (m_Start < 0 || codes > INT32_MAX)
        return -1;
    m_CodePosition = static_cast<int32_t>(codes);
    m_LowBits = HasLowBits();
    m_Open = true;
    m_Row = 0;
    m_BandRows = 0;
    m_Carry = 0;
    return 0;
}

int16_t QanZDecompressorCanon::DecodeBand(int32_t width, int32_t rows)
{
    const int64_t samples = static_cast<int64_t>(width) * rows;
    try {
        m_Band.assign(static_cast<size_t>(samples), 0);
    } catch (...) {
        return -1;
    }
    // Blocks cover whole 64-sample runs of the band; a partial run stays 512.
    const int64_t blocks = samples / 64;
    int32_t base[2] = {512, 512};
    int64_t pixel = 0;
    for (int64_t block = 0; block < blocks; ++block) {
        int32_t diff[64] = {};
        for (int32_t i = 0; i < 64; ++i) {
            const int32_t leaf = DecodeSymbol(i == 0 ? m_First : m_Second);
            if (leaf < 0)
                return -1;
            if (leaf == 0 && i > 0)
                break;
            if (leaf == 0xFF)
                continue;
            i += leaf >> 4;
            const int32_t length = leaf & 15;
            if (length == 0)
                continue;
            int32_t v = GetBits(length);
            if (m_Failed)
                return -1;
            if ((v & (1 << (length - 1))) == 0)
                v -= (1 << length) - 1;
            if (i < 64)
                diff[i] = v;
        }
        diff[0] += m_Carry;
        m_Carry = diff[0];
        for (int32_t i = 0; i < 64; ++i, ++pixel) {
            if (pixel % width == 0)
                base[0] = base[1] = 512;
            base[i & 1] += diff[i];
            m_Band[static_cast<size_t>(pixel)] = static_cast<uint16_t>(std::clamp(base[i & 1], 0, 65535));
        }
    }
    m_BandRows = rows;
    return 0;
}

int16_t QanZDecompressorCanon::DecodeLine(uint16_t* destination, int32_t width, int32_t height)
{
    if (!m_Open || !destination || width < 1 || height < 1 || m_Row >= height)
        return -1;
    const int32_t inBand = m_Row % 8;
    if (inBand == 0) {
        if (m_Row == 0) {
            if (m_pStorage->Seek(m_CodePosition, QanZStorage::kSeekBegin) != 0)
                return -1;
            m_Buffer.clear();
            m_BufferAt = 0;
            m_Bits = 0;
            m_BitCount = 0;
        }
        if (DecodeBand(width, std::min(8, height - m_Row)) != 0)
            return -1;
    }
    const uint16_t* row = m_Band.data() + static_cast<size_t>(inBand) * static_cast<size_t>(width);
    if (m_LowBits) {
        // Row r's low bits lie at r * width / 4 from the start of the raw data.
        std::vector<uint8_t> low(static_cast<size_t>((width + 3) / 4));
        const int64_t at = static_cast<int64_t>(m_Start) + static_cast<int64_t>(m_Row) * width / 4;
        const int32_t resume = m_pStorage->GetPos();
        if (at > INT32_MAX || m_pStorage->Seek(static_cast<int32_t>(at), QanZStorage::kSeekBegin) != 0 ||
            m_pStorage->ReadBytes(low.data(), static_cast<int32_t>(low.size())) != 0 ||
            m_pStorage->Seek(resume, QanZStorage::kSeekBegin) != 0)
            return -1;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t bits = (low[static_cast<size_t>(x / 4)] >> ((x % 4) * 2)) & 3;
            destination[x] = static_cast<uint16_t>((row[x] << 2) | bits);
        }
    } else {
        std::copy(row, row + width, destination);
    }
    ++m_Row;
    return 0;
}

int16_t QanZDecompressorCanon::Close()
{
    m_Open = false;
    m_pStorage = nullptr;
    std::vector<uint8_t>().swap(m_Buffer);
    std::vector<uint16_t>().swap(m_Band);
    m_BufferAt = 0;
    m_Bits = 0;
    m_BitCount = 0;
    m_Failed = false;
    m_Row = 0;
    return 0;
}
