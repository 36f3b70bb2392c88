// Fuzz target of the 3-D colour table's readers: the first byte picks the
// coding type and byte order, the rest is the payload. A payload that decodes
// must encode again and decode to the same nodes. With bit 3 of the first byte
// the rest is read as a whole map file instead.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/colour3d/QanZColor3DLut.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 22))
        return 0;
    const int32_t type = data[0] % 3;
    const bool big = (data[0] & 4) != 0;
    std::vector<uint8_t> payload(data + 1, data + size);
    QanZStorageMemBrowse in(payload.data(), static_cast<uint32_t>(payload.size()));
    QanZColor3DLut table;
    if (data[0] & 8) {
        table.Read(&in);
        return 0;
    }
    if (table.DecodeData(&in, big, type) != 0)
        return 0;
    QanZStorageMemoryWrite out;
    if (table.EncodeData(&out, type) != 0)
        abort();
    QanZStorageMemBrowse again(out.GetBuffer(), static_cast<uint32_t>(out.GetSize()));
    QanZColor3DLut back;
    if (back.DecodeData(&again, false, type) != 0 ||
        std::memcmp(back.GetNodes(), table.GetNodes(), sizeof(_QANZPIXEL48) * static_cast<size_t>(table.GetNodeCount())) != 0)
        abort();
    return 0;
}
