#pragma once
// Entropy-coded test streams: canonical codes from a DHT specification, a bit
// writer with 0xFF stuffing into a byte vector, and the standard tables of T.81
// Annex K (K.3 DC luminance, K.5 AC luminance).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJHuffDTable.h"
#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"
#include "cam3/qanbh/jpeg/QanBHJWriteBuffer.h"

namespace hufftest {

struct Spec {
    int32_t counts[16];
    std::vector<uint8_t> symbols;
};

inline Spec DcLuminance()
{
    return {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
}

inline Spec AcLuminance()
{
    return {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},
            {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
             0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
             0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
             0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
             0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
             0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
             0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
             0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
             0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
             0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
}

inline void BuildTable(QanBHJHuffDTable& table, const Spec& spec)
{
    table.Build(spec.counts, spec.symbols.data());
}

// Canonical code and length of each symbol.
struct Codes {
    explicit Codes(const Spec& spec)
    {
        uint32_t code = 0;
        size_t k = 0;
        for (int32_t n = 1; n <= 16; ++n) {
            for (int32_t i = 0; i < spec.counts[n - 1]; ++i, ++k) {
                value[spec.symbols[k]] = code++;
                length[spec.symbols[k]] = n;
            }
            code <<= 1;
        }
    }
    uint32_t value[256] = {};
    int32_t length[256] = {};
};

class ByteSink : public QanBHJWriteBuffer {
public:
    void PutByte(uint8_t byte) override { bytes.push_back(byte); }
    std::vector<uint8_t> bytes;
};

// Writes symbols and value bits with stuffing; Finish pads with 1 bits and
// appends the given marker.
class Stream {
public:
    Stream() : m_Bits(&m_Sink) {}
    void Symbol(const Codes& codes, int32_t symbol) { m_Bits.PutBits(codes.value[symbol], codes.length[symbol]); }
    void Bits(uint32_t value, int32_t n)
    {
        if (n > 0)
            m_Bits.PutBits(value & ((1u << n) - 1), n);
    }
    // A signed value in s bits as T.81 codes it (negative: value - 1 in s bits).
    void Value(int32_t v, int32_t s) { Bits(static_cast<uint32_t>(v < 0 ? v - 1 : v), s); }
    std::vector<uint8_t> Finish(uint8_t marker = 0xD9)
    {
        m_Bits.Flush();
        m_Sink.bytes.push_back(0xFF);
        m_Sink.bytes.push_back(marker);
        return m_Sink.bytes;
    }

private:
    ByteSink m_Sink;
    QanBHJWriteBitBuffer m_Bits;
};

// A simple reader over a copy of the bytes.
inline std::unique_ptr<QanBHJReadSimpleBuffer> Reader(const std::vector<uint8_t>& bytes)
{
    uint8_t* block = new uint8_t[bytes.size() + 1];
    std::memcpy(block, bytes.data(), bytes.size());
    return std::make_unique<QanBHJReadSimpleBuffer>(block, static_cast<int32_t>(bytes.size()));
}

} // namespace hufftest
