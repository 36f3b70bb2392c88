#include "cam3/qanbh/decompress/QanZBz2Decompress.h"

#include <algorithm>

#include <bzlib.h>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

constexpr int32_t kOutputChunk = 65536;

// Reads up to size bytes from the source's position into buffer; the bytes read,
// or -1 when the read fails. A size beyond the source's end is cut to what the
// source holds, so that a bad size allocates nothing huge.
int32_t ReadSource(QanZStorage* source, int32_t size, QanZBufferChar& buffer)
{
    if (!source || size <= 0)
        return -1;
    const int64_t remaining = static_cast<int64_t>(source->GetSize()) - source->GetPos();
    const int32_t wanted = static_cast<int32_t>(std::clamp<int64_t>(remaining, 0, size));
    if (wanted <= 0 || !buffer.Alloc(wanted, true))
        return -1;
    int32_t count = wanted;
    const int16_t result = source->Read(buffer.m_Data, &count);
    if (result != 0 || count <= 0)
        return -1;
    return count;
}

} // namespace

int32_t QanZBz2Decompress::Decompress(QanZStorage* source, int32_t compressedSize, void* destination,
                                      int32_t expectedSize)
{
    if (!destination || expectedSize < 0)
        return -1;
    QanZBufferChar input;
    const int32_t count = ReadSource(source, compressedSize, input);
    if (count < 0)
        return -1;
    unsigned int length = static_cast<unsigned int>(expectedSize);
    const int result = BZ2_bzBuffToBuffDecompress(static_cast<char*>(destination), &length, input.m_Data,
                                                  static_cast<unsigned int>(count), 0, 0);
    return result == BZ_OK && length == static_cast<unsigned int>(expectedSize) ? 0 : -1;
}

int32_t QanZBz2Decompress::DecompressToStorage(QanZStorage* source, QanZStorage* destination, int32_t compressedSize)
{
    if (!source || !destination)
        return -1;
    int32_t size = compressedSize;
    if (size == 0)
        size = static_cast<int32_t>(std::max<int64_t>(0, static_cast<int64_t>(source->GetSize()) - source->GetPos()));
    QanZBufferChar input;
    const int32_t count = ReadSource(source, size, input);
    if (count < 0)
        return -1;
    QanZBufferChar output;
    if (!output.Alloc(kOutputChunk, true))
        return -1;
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return -1;
    stream.next_in = input.m_Data;
    stream.avail_in = static_cast<unsigned int>(count);
    int32_t status = -1;
    for (;;) {
        stream.next_out = output.m_Data;
        stream.avail_out = kOutputChunk;
        const int result = BZ2_bzDecompress(&stream);
        if (result != BZ_OK && result != BZ_STREAM_END)
            break;
        const int32_t produced = kOutputChunk - static_cast<int32_t>(stream.avail_out);
        if (produced > 0 && destination->WriteBytes(output.m_Data, produced) != 0)
            break;
        if (result == BZ_STREAM_END) {
            status = 0;
            break;
        }
        // The input is used up before the end of the stream: truncated data.
        if (stream.avail_in == 0 && produced == 0)
            break;
    }
    BZ2_bzDecompressEnd(&stream);
    return status;
}
