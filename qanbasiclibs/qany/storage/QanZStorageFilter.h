#pragma once
// A storage that passes reads, writes, seeks and size changes on to another
// storage (its source) while counting its own position, so that a storage can
// be handed on without its ownership: the source is never deleted here.
#include <cstdint>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZStorageFilter : public QanZStorage {
public:
    // The position starts at the source's.
    explicit QanZStorageFilter(QanZStorage* source);
    ~QanZStorageFilter() override = default;

    int32_t GetStorageType() override;
    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    // -10004 as the position without a source.
    int32_t GetPosImpl() override;
    int16_t SetSize(int32_t size) override;
    int32_t GetSize() override;
    int16_t Write(const void* data, int32_t* count) override;
    int16_t Read(void* data, int32_t* count) override;
    int16_t Flush() override;
    int32_t GetAttributes() override;

    QanZStorage* m_Source;
    int32_t m_FilterPosition = 0;
};
