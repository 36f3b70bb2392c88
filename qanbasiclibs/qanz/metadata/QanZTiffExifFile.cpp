// File-level operations of the metadata object: reading a file by its path and
// writing the structure into memory.
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kMemoryGrowth = 65536;

} // namespace

int16_t QanZTiffExif::ReadFile(const char* path)
{
    QanZObjContainer<QanZStorage> holder;
    QanZStorageFile* file = QanZCreateStorageFile(path);
    if (!file)
        return -1;
    holder.Set(file, sizeof(QanZStorageFile));
    int16_t code = file->Open(QanZFile4html::kModeRead);
    if (code != 0)
        return code;
    code = Read(file);
    file->Close();
    return code;
}

int16_t QanZTiffExif::WriteToMemory(QanZBufferINT8U& out)
{
    QanZStorageMemoryWrite memory;
    memory.SetGrowSize(kMemoryGrowth);
    int16_t code = Write(&memory);
    if (code != 0)
        return code;
    const int32_t size = memory.GetSize();
    if (size < 1 || !out.Alloc(size, true))
        return -1;
    code = memory.Seek(0, QanZStorage::kSeekBegin);
    if (code == 0)
        code = memory.ReadBytes(out.GetData(), size);
    if (code != 0) {
        out.DeleteFunc();
        return code;
    }
    return 0;
}
