// Fuzz target of the scrambled-file reader: any bytes, read as a scrambled
// file under the fixture's key, must give result codes and never a crash, a
// hang, a read out of bounds or an allocation the input does not hold. The
// header check is passed for every input by writing the key's check value into
// it, so the block lengths and the embedded TIFF/Exif structure are reached.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZScrambler.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QanZScrambler scrambler;
    scrambler.SetKey("fuzz");
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 80) {
        const uint32_t check = scrambler.GetKeyCheck();
        bytes[68] = 1;
        bytes[69] = bytes[70] = bytes[71] = 0;
        bytes[76] = static_cast<uint8_t>(check);
        bytes[77] = static_cast<uint8_t>(check >> 8);
    }
    QanZStorageMemBrowse source(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanZBufferINT8U first;
    QanZObjContainer<QanZTiffExif> exif;
    uint8_t header[256];
    scrambler.ReadHeader(&source, &first, header, &exif);
    QanZStorageMemoryWrite plain;
    scrambler.ConvertStorage(&source, &plain, false, nullptr, nullptr, false);
    return 0;
}
