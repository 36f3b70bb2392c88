// Fuzz target of the NEF decompressor: every row of a small image is decoded
// from arbitrary data, with or without a parameter record; no input may crash,
// hang or read out of bounds.
//
// Layout: byte 0 table index (low 2 bits), parameter record (bit 2), split
// (bit 3); byte 1 width - 1; byte 2 height - 1; with a record: split row byte,
// four predictors of 2 bytes, curve length byte and that many 2-byte entries;
// then the stream.
#include <cstdint>
#include <vector>

#include "cam3/qanbh/decompress/QanZDecompressorNikon.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t Byte()
    {
        if (!left)
            return 0;
        --left;
        return *p++;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 65536)
        return 0;
    Reader r{data + 3, size - 3};
    const int32_t table = data[0] & 3;
    const int32_t width = data[1] + 1;
    const int32_t height = data[2] + 1;
    QanZDecompressorNikon::_NikonDecodeParam param;
    const bool withParam = data[0] & 4;
    if (withParam) {
        param.m_SplitRow = (data[0] & 8) ? r.Byte() : 0;
        for (int32_t& v : param.m_VPred)
            v = static_cast<int16_t>(r.Byte() | (r.Byte() << 8));
        const int32_t n = r.Byte();
        if (n > 0 && param.m_Curve.Alloc(n, true))
            for (int32_t i = 0; i < n; ++i)
                param.m_Curve.m_Data[i] = static_cast<uint16_t>(r.Byte() | (r.Byte() << 8));
        param.m_bValid = 1;
    }
    QanZStorageMemBrowse storage(r.p, static_cast<uint32_t>(r.left));
    QanZDecompressorNikon decoder;
    if (decoder.Open(&storage, withParam ? &param : nullptr, table) != 0)
        return 0;
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y)
        decoder.DecodeLine(row.data(), width);
    decoder.GetError();
    return 0;
}
