// Fuzz target of the MV2 readers: any bytes read as a develop-table stream and
// as a statistics stream must be taken or refused with a code, never crash,
// hang or allocate without bound; what is taken must write back and read again
// to the same table, and the table must develop a line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/mv2/QanZMV2Develop.h"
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
    std::vector<uint8_t> bytes(data, data + size);
    QanZMV2Develop develop;
    {
        QanZStorageMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (develop.Read(&in) == 0) {
            QanZStorageMemoryWrite out;
            QanZMV2Develop again;
            if (develop.Write(&out) != 0)
                std::abort();
            QanZStorageMemory back(out.GetBuffer(), out.GetSize());
            if (again.Read(&back) != 0 || again.m_Table[1].size() != develop.m_Table[1].size() ||
                std::memcmp(again.m_Table[1].data(), develop.m_Table[1].data(), develop.m_Table[1].size() * 4) != 0)
                std::abort();
            std::vector<uint16_t> rows[7];
            const uint16_t* window[7];
            for (int r = 0; r < 7; ++r) {
                rows[r].assign(16, static_cast<uint16_t>(r * 300));
                window[r] = rows[r].data();
            }
            _QANZPIXEL64 line[10];
            if (develop.DevelopLine(line, window, 1, 10, 1) != 0)
                std::abort();
        }
    }
    QanZMV2DevelopStatistics stats;
    QanZStorageMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (stats.Read(&in) == 0) {
        QanZStorageMemoryWrite out;
        if (stats.Write(&out) != 0)
            std::abort();
        QanZMV2Develop built;
        built.SetFlags(QanZMV2Develop::kFlagKeepRecords);
        if (built.BuildFromStatistics(&stats) != 0 || built.CheckTable() != 0)
            std::abort();
    }
    return 0;
}
