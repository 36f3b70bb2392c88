#pragma once
// Decoder of the Huffman-compressed sensor data of ARW files. The data is coded
// column by column (right to left; even rows, then odd rows) as differences to
// one running 16-bit sum, so the whole image is decoded into an owned buffer at
// the first row request and every row is served from there. The lookup table of
// the code is built once per process and shared by every decompressor.
#include <atomic>
#include <cstdint>

#include "cam3/qanbh/decompress/QanZDecompressorReader.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZDecompressorSonyARW : public QanZObjContents {
public:
    // The decoded image: width x height samples.
    class QanZDCSonyARWBuffer : public QanZBufferINT16U, public QanZObjContents {};
    // 65536 entries indexed by the next 16 bits: difference x 32 + class.
    class QanZDCSonyARWHuffmanTable : public QanZBufferINT16S, public QanZObjContents {};
    class QanZDCSonyARWReader : public QanZDecompressorReader {
    public:
        using QanZDecompressorReader::QanZDecompressorReader;
    };

    QanZDecompressorSonyARW();
    ~QanZDecompressorSonyARW() override;
    QanZDecompressorSonyARW(const QanZDecompressorSonyARW&) = delete;
    QanZDecompressorSonyARW& operator=(const QanZDecompressorSonyARW&) = delete;

    // packedSize: width in the low 32 bits, height in the high 32 bits (rounded up
    // to a multiple of 16 here). -1 when already open or for an empty size; the
    // storage's seek error when the offset cannot be reached; else 0.
    virtual int16_t Open(QanZStorage* storage, uint64_t packedSize, int64_t offset, QanZProgress* progress);
    // Width samples of the row, or null when not open, out of range or failed.
    // The first request decodes the whole image.
    virtual const uint16_t* DecodeLine(int32_t row);
    // -1 when not open; else releases the image, forgets the storage; 0.
    virtual int16_t Close();
    // Column-order decode of the whole image: 0, 1 when cancelled, -3 when the
    // image cannot be allocated (or the data cannot hold it).
    virtual int16_t DecodeAll();
    // Row-order decode with a bit-count code, two running sums per row; the same
    // results.
    int16_t DecodeAllRows();

    // The shared lookup table, built on first use.
    static const int16_t* GetSharedTable();
    // Bits a table entry of class 0 to 8 consumes, prefix and difference.
    static int32_t ConsumedBits(int32_t cls);

    QanZStorage* m_pStorage = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int64_t m_StartOffset = 0;
    int64_t m_Offset = 0;
    uint32_t m_BitBuffer = 0;
    int32_t m_BitCount = 0;
    bool m_bOpen = false;
    bool m_bFailed = false;
    QanZObjContainer<QanZDCSonyARWBuffer> m_Image;
    QanZObjContainer<QanZDCSonyARWReader> m_Reader;
    const int16_t* m_pTable = nullptr;
    QanZProgress* m_pProgress = nullptr;
    // The rows of the image once it is decoded whole and good; null before.
    std::atomic<const uint16_t*> m_pRows{nullptr};

private:
    // Tops the bits up to 25 when 15 or fewer (or fewer than need) are pending.
    void Refill(int32_t need);
    uint32_t GetBits(int32_t n);
    // Allocates the image buffer and attaches the reader; false when either fails.
    bool BeginDecode();
    void EndDecode(bool keep);
};
