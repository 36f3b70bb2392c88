#pragma once
// The Huffman decompressor of Canon CRW sensor data: rows come in bands of eight,
// each band a run of 64-sample blocks whose first difference is coded with the
// first code table of the file's table set and the others (as run and length)
// with the second; the differences accumulate per colour along each row from 512.
// Cameras that store two further low bits per sample keep them, four samples to a
// byte, row by row at the start of the raw data.
//
// The three code-table sets of the format are data this decompressor looks up by
// the table number of the file's decoder-table record.
#include <cstddef>
#include <cstdint>
#include <vector>

class QanZProgress;
class QanZStorage;

class QanZDecompressorCanon {
public:
    // A code table: 16 counts of codes per length, then the symbols in code order.
    struct CodeTable {
        const uint8_t* counts;
        const uint8_t* symbols;
        int32_t symbolCount;
    };
    struct TableSet {
        CodeTable first;
        CodeTable second;
    };

    // Set: the decoder has no code tables for the file's table number.
    static constexpr int16_t kErrNoTables = -2;

    QanZDecompressorCanon() = default;
    virtual ~QanZDecompressorCanon() = default;
    QanZDecompressorCanon(const QanZDecompressorCanon&) = delete;
    QanZDecompressorCanon& operator=(const QanZDecompressorCanon&) = delete;

    // Prepares decoding of the raw data at the storage's position from the
    // decoder-table record (table number, reserved, offset of the coded data in
    // the raw data, its length; little-endian 32-bit values). 0, kErrNoTables or
    // -1 for a record that cannot be read.
    int16_t Open(QanZStorage* storage, const uint8_t* table, int32_t tableLength, QanZProgress* progress);
    // The next row of width samples; height locates the low-bit data. 0, or -1 on
    // a damaged stream or a read failure.
    int16_t DecodeLine(uint16_t* destination, int32_t width, int32_t height);
    int16_t Close();

    // The camera model identifier; decides whether low bits are stored.
    uint32_t m_ModelId = 0;

protected:
    // The code tables of a table number; null when not available.
    virtual const TableSet* GetTables(int32_t number) const;
    // Whether the camera stores low bits.
    virtual bool HasLowBits() const;

private:
    struct Decoder {
        // Canonical codes: for each length the first code, the count and the
        // index of its first symbol.
        int32_t firstCode[17] = {};
        int32_t count[17] = {};
        int32_t firstIndex[17] = {};
        std::vector<uint8_t> symbols;
    };
    bool BuildDecoder(const CodeTable& table, Decoder* decoder);
    int32_t DecodeSymbol(const Decoder& decoder);
    int32_t GetBits(int32_t n);
    bool FillBits();
    int16_t DecodeBand(int32_t width, int32_t rows);

    QanZStorage* m_pStorage = nullptr;
    bool m_Open = false;
    int32_t m_Start = 0;
    Decoder m_First;
    Decoder m_Second;
    // Bit reader.
    uint64_t m_Bits = 0;
    int32_t m_BitCount = 0;
    bool m_Failed = false;
    int32_t m_CodePosition = 0;
    std::vector<uint8_t> m_Buffer;
    size_t m_BufferAt = 0;
    // Band of eight rows.
    std::vector<uint16_t> m_Band;
    int32_t m_BandRows = 0;
    int32_t m_Row = 0;
    int32_t m_Carry = 0;
    bool m_LowBits = false;
};
