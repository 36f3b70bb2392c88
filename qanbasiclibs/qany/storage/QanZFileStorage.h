#pragma once
// The thinnest storage over a disk file: the storage interface answered straight
// from the buffered C-library file object, without the position cache, the code
// translation and the cache key of QanZStorageFile. Spill files and the section
// files of the image container use it; they create, open, close and delete the
// file through the file part's own operations, and read and write it through the
// storage part. File codes (-105xx) come back as they are.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

class QanZFileStorage : public QanZStorage, public QanZFile4html {
public:
    // Nothing is opened.
    explicit QanZFileStorage(const QanZString& path);
    ~QanZFileStorage() override = default;

    // Origin 2 from the end, 3 from the current position, anything else from
    // the start; the offset reaches the file unchanged.
    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    // The file position; 0 when it cannot be told.
    int32_t GetPosImpl() override;
    int16_t SetSize(int32_t size) override;
    // The length of the open file; 0 when it is not open or cannot be told.
    int32_t GetSize() override;
    // *count becomes the distance the file position moved.
    int16_t Write(const void* data, int32_t* count) override;
    int16_t Read(void* data, int32_t* count) override;

    using QanZFile4html::Read;
    using QanZFile4html::Write;
    using QanZStorage::Seek;

private:
    // The file position, 0 when it cannot be told.
    int64_t PositionOrZero();
};
