// Fuzz target of the TIFF LZW strip decoder: the first bytes choose a layout
// (width, rows, bits, samples, planar configuration, predictor, byte order,
// strip index), the rest is the strip. Decoding must stay inside its buffers and
// produce exactly the strip's size or fail. The same bytes then go through the
// encoder and must decode back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/lzw/QanZDecompressorLZWTiff.h"
#include "qanbasiclibs/qanz/lzw/QanZEncoderLZWTiff.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 18))
        return 0;
    const int32_t width = 1 + data[0] % 64;
    const int32_t rows = 1 + data[1] % 32;
    const int32_t bits = (data[2] & 1) ? 16 : ((data[2] & 2) ? 8 : 1 + data[2] % 32);
    const int32_t samples = 1 + data[3] % 4;
    const int32_t planar = 1 + (data[4] & 1);
    const int32_t predictor = 1 + ((data[4] >> 1) & 1);
    const bool big = (data[4] & 4) != 0;
    const int32_t rowsPerStrip = (data[4] & 8) ? QanZDecompressorLZWTiff::kAbsent : 1 + data[5] % 8;
    const int32_t index = data[6] % 8;
    const uint8_t* stream = data + 8;
    const int32_t length = static_cast<int32_t>(size - 8);

    QanZDecompressorLZWTiff d;
    d.SetLayout(width, rows, bits, samples, rowsPerStrip, planar, predictor, QanZDecompressorLZWTiff::kAbsent,
                QanZDecompressorLZWTiff::kAbsent, big);
    if (d.DecodeStrip(stream, length, index) == 0 && d.GetDecodedSize() != d.GetStripRows(index) * d.GetRowBytes())
        abort();

    if (length == 0)
        return 0;
    QanZEncoderLZWTiff e;
    QanZTiffExifIFD ifd;
    if (e.SetupFromIFD(ifd) != 0 || e.EncodeStrip(stream, length) != 0)
        abort();
    QanZDecompressorLZWTiff back;
    back.SetLayout(length, 1, 8, 1, 1, 1, 1, QanZDecompressorLZWTiff::kAbsent,
                   QanZDecompressorLZWTiff::kAbsent, false);
    if (back.DecodeStrip(e.GetEncodedData(), e.GetEncodedSize(), 0) != 0 ||
        std::memcmp(back.GetDecoded().GetData(), stream, static_cast<size_t>(length)) != 0)
        abort();
    return 0;
}
