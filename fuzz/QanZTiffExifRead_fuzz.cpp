// Fuzz target of the metadata reader: any bytes, read as a TIFF structure or a
// JPEG file, must give a result code and never a crash, a hang or a read out of
// bounds. What was read is then laid out and written again, its data end asked
// for, a maker note read as a bare IFD, and the orientation rewritten in place in
// a copy of the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

// A maker note that is a bare IFD with offsets from the TIFF header.
class BareMakerNote : public QanZTiffExifWithMakerNote {
public:
    int32_t IsMakerNoteHeader(const uint8_t*, int32_t length) override { return length >= 2 ? 0 : -1; }
    int32_t GetMakerNoteHeaderSize() override { return 0; }
    int16_t WriteMakerNoteHeader(uint8_t*) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    {
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        QanZTiffExif model;
        model.SetThumbnailEnabled(true);
        if (model.Read(&storage) == 0) {
            int32_t end = 0;
            model.CalcDataSize(&end);
            model.PrepareLinkTags();
            QanZBufferINT8U written;
            if (model.WriteToMemory(written) == 0) {
                // The writer's output reads back.
                QanZStorageMemBrowse again(written.GetData(), static_cast<uint32_t>(written.GetValidCount()));
                QanZTiffExif reread;
                reread.Read(&again);
            }
        }
    }
    {
        QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
        BareMakerNote model;
        if (model.Read(&storage) == 0) {
            QanZBufferINT8U written;
            model.WriteToMemory(written);
        }
    }
    {
        // The in-place update on a writable copy of the input.
        std::vector<uint8_t> copy(data, data + size);
        QanZStorageMemory writable(copy.data(), static_cast<int32_t>(copy.size()));
        QanZTiffExif model;
        if (model.Read(&writable) == 0) {
            int32_t result = 0;
            model.UpdateOrientationInFile(&writable, 6, true, &result);
        }
    }
    return 0;
}
