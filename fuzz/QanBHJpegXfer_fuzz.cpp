// Fuzz target of the JPEG transcoder and the APP segment replacement: a stream
// is turned, scrambled, delivered unscrambled to a dummy writer, and copied with
// its APP segments replaced and stripped; no input may crash, hang or read out
// of bounds, and a failed run leaves nothing claimed as done.
//
// The whole input is the stream; the run is chosen from its size and a byte in
// the middle, so that whole sample files serve as seeds for every run.
#include <cstdint>

#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJpegXferStorage.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 262144)
        return 0;
    const int32_t run = static_cast<int32_t>((size ^ data[size / 2]) & 7);
    QanZStorageMemBrowse source(data, static_cast<uint32_t>(size));
    QanZStorageMemoryWrite destination;
    if (run < 5) {
        static const int32_t kTypes[5] = {QanBHJpegXferBase::kTypeRotate90, QanBHJpegXferBase::kTypeRotate180,
                                          QanBHJpegXferBase::kTypeRotate270, QanBHJpegXferBase::kTypeScramble,
                                          QanBHJpegXferBase::kTypeNone};
        QanBHJpegXferStorage xfer;
        QanBHJDummyWriter writer;
        xfer.Attach(&source);
        const bool output = run < 4;
        xfer.Transfer(&writer, "key", output, output ? &destination : nullptr, kTypes[run], nullptr, run == 0);
        return 0;
    }
    QanBHJpegAppReplace replace;
    if (run == 5) {
        QanZJpegAppContainer container;
        const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0};
        container.AddSegment(1, exif, sizeof exif, nullptr);
        replace.ReplaceExif(&source, &destination, &container);
    } else {
        replace.StripApp(&source, &destination);
    }
    return 0;
}
