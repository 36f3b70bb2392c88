#include "qanbasiclibs/qanz/makernote/QanZTiffExifMinolta.h"

#include <cstring>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

uint32_t Big32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

constexpr int32_t kMaxBlocks = 64;

} // namespace

int16_t QanZTiffExifMinolta::Read(QanZStorage* storage)
{
    m_RawWidth = m_RawHeight = m_RawDataOffset = m_BayerPattern = -1;
    if (!storage)
        return -1;
    const int64_t start = storage->GetPos();
    const int64_t size = storage->GetSize();
    uint8_t header[8];
    if (start < 0 || storage->ReadBytes(header, 8) != 0 || std::memcmp(header, "\0MRM", 4) != 0)
        return -1;
    const int64_t dataOffset = start + 8 + Big32(header + 4);
    if (dataOffset > size || dataOffset > INT32_MAX)
        return -1;
    int64_t ttw = -1;
    int64_t at = start + 8;
    for (int32_t blocks = 0; at + 8 <= dataOffset && blocks < kMaxBlocks; ++blocks) {
        uint8_t block[8];
        if (storage->Seek(static_cast<int32_t>(at), QanZStorage::kSeekBegin) != 0 || storage->ReadBytes(block, 8) != 0)
            return -1;
        const int64_t length = Big32(block + 4);
        if (at + 8 + length > dataOffset)
            return -1;
        if (std::memcmp(block, "\0PRD", 4) == 0 && length >= 24) {
            uint8_t prd[24];
            if (storage->ReadBytes(prd, 24) != 0)
                return -1;
            m_RawHeight = (prd[8] << 8) | prd[9];
            m_RawWidth = (prd[10] << 8) | prd[11];
            m_BayerPattern = prd[23];
            if (m_RawHeight < 1)
                m_RawHeight = -1;
            if (m_RawWidth < 1)
                m_RawWidth = -1;
        } else if (std::memcmp(block, "\0TTW", 4) == 0) {
            ttw = at + 8;
        }
        at += 8 + length;
    }
    m_RawDataOffset = static_cast<int32_t>(dataOffset);
    if (ttw >= 0 && storage->Seek(static_cast<int32_t>(ttw), QanZStorage::kSeekBegin) == 0)
        QanZTiffExif::Read(storage);
    storage->Seek(static_cast<int32_t>(start), QanZStorage::kSeekBegin);
    return 0;
}

int32_t QanZTiffExifMinolta::GetCFAPatternKind()
{
    if (m_BayerPattern == 1)
        return 0;
    if (m_BayerPattern == 4)
        return 2;
    return QanZTiffExif::GetCFAPatternKind();
}
