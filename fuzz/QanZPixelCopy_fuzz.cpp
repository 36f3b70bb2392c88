// Fuzz target of the pixel-copy readers: the "PIXELCOPYDATA" text form and
// packed data sets as they come from outside. Input starting with a digit is
// text: read, and when accepted written and read again, which must give the
// same text. Other input is a packed set: "P", columns, rows, flags (bit 0
// patch, bit 1 repair the keys so that more sets pass the check), the index
// table (int32 each) and the packed bytes. Every operation must stay inside the
// buffers; a set that passes the check is prepared and walked by the manager.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyPacked.h"

namespace {

using FastAccess = QanZPixelCopyMgr::QanZPixelCopyFastAccess;

std::string Text(const FastAccess& set, int16_t* result)
{
    QanZStorageMemoryWrite out;
    *result = set.WriteText(&out, nullptr);
    return out.GetBuffer() ? std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize()) : "";
}

void Exercise(const FastAccess& set)
{
    int16_t written = 0;
    Text(set, &written);
    std::unique_ptr<FastAccess> self(set.MakePatch(&set));
    std::unique_ptr<FastAccess> stripped(set.CloneWithoutEmptyBlocks());
    FastAccess empty(set.m_bPatch);
    std::unique_ptr<FastAccess> patch(empty.MakePatch(&set));
    FastAccess applied;
    applied.ApplyPatch(&set);
    QanZRect rect;
    set.GetChangedRect(&rect, &empty);
    std::unique_ptr<FastAccess> scaled(set.Clone());
    if (scaled)
        scaled->ScaleDown(2, nullptr);

    QanZPixelCopyMgr mgr;
    QanZPixelCopyMgr::ParamHolder holder;
    holder.Set(set.Clone(), sizeof(FastAccess));
    mgr.SetParam(holder, 1);
    if (mgr.Prepare(nullptr) != 0)
        return;
    // No source image: the walk is refused; the tables are read instead.
    for (int32_t i = 0; i < mgr.m_nBlockCols * mgr.m_nBlockRows; ++i) {
        QanZPixelCopyMgr::QanZPixelCopySrcBlock* tiles = mgr.GetCellElements(i);
        for (int32_t t = 0; tiles && t < tiles->GetCount(); ++t)
            mgr.HasSource(tiles->GetAtLocked(t)->x, tiles->GetAtLocked(t)->y);
    }
}

void Packed(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    const int32_t cols = data[1] % 17;
    const int32_t rows = data[2] % 17;
    const bool patch = data[3] & 1;
    const bool repair = data[3] & 2;
    const size_t tableBytes = static_cast<size_t>(cols) * rows * 4;
    if (size - 4 < tableBytes)
        return;
    FastAccess set(patch);
    if (cols * rows > 0) {
        int32_t* table = FastAccess::CreateAccessTable(&set.m_index, cols * rows, true);
        if (!table)
            return;
        std::memcpy(table, data + 4, tableBytes);
    }
    const size_t packedBytes = size - 4 - tableBytes;
    if (packedBytes > 0) {
        uint8_t* packed = set.AllocateBlock(static_cast<int32_t>(packedBytes));
        if (!packed)
            return;
        std::memcpy(packed, data + 4 + tableBytes, packedBytes);
    }
    set.m_nBlockCols = cols;
    set.m_nBlockRows = rows;
    int64_t records = 0;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            qanzpixelcopy::BlockView block;
            if (!qanzpixelcopy::ViewBlockAt(set, c, r, &block))
                continue;
            ++set.m_nBlocks;
            records += block.count;
            if (repair && block.HasRecords()) {
                uint32_t key[2];
                qanzpixelcopy::BlockKey(block, &key[0], &key[1]);
                uint8_t* header = set.GetBlock()->m_Data + set.GetBlockOffset(c, r);
                std::memcpy(header + 8, key, 8);
            }
        }
    }
    set.m_nRecords = static_cast<int32_t>(records);
    set.Verify();
    Exercise(set);
}

void Text(const uint8_t* data, size_t size)
{
    FastAccess set;
    QanZStorageMemBrowse in(data, static_cast<uint32_t>(size));
    if (set.ReadText(&in, 1, nullptr) != 0)
        return;
    int16_t result = 0;
    const std::string first = Text(set, &result);
    if (result == 0) {
        FastAccess again;
        QanZStorageMemBrowse back(first.data(), static_cast<uint32_t>(first.size()));
        int16_t second = 0;
        if (again.ReadText(&back, 1, nullptr) != 0 || Text(again, &second) != first || second != 0)
            std::abort();
    }
    Exercise(set);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    if (data[0] >= '0' && data[0] <= '9')
        Text(data, size);
    else
        Packed(data, size);
    return 0;
}
