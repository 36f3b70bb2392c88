#pragma once
// Expansion of bzip2-compressed blocks read from a storage (the data blocks of
// RAF files), through the bzip2 library.
#include <cstdint>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZBz2Decompress {
public:
    virtual ~QanZBz2Decompress() = default;

    // Reads compressedSize bytes from the source's position and expands them into
    // destination; 0 only when bzip2 succeeds and gives exactly expectedSize
    // bytes, else -1.
    static int32_t Decompress(QanZStorage* source, int32_t compressedSize, void* destination, int32_t expectedSize);
    // Expands the compressed bytes (0: everything from the source's position to
    // its end) into the destination storage, streamed in pieces so that no ratio
    // limits valid data; 0 or -1.
    static int32_t DecompressToStorage(QanZStorage* source, QanZStorage* destination, int32_t compressedSize);
};
