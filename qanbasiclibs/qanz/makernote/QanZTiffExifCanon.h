#pragma once
// Canon metadata: the CIFF heap of CRW files (sensor size, raw data, decoder
// table, model identifier, make and model) and the maker note of Canon TIFF
// files (a bare IFD with offsets from the TIFF header).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

class QanZTiffExifCanon : public QanZTiffExifWithMakerNote {
public:
    // Record ids of the CIFF heap (the storage bits cleared).
    static constexpr uint16_t kCiffMakeModel = 0x080A;
    static constexpr uint16_t kCiffSensorInfo = 0x1031;
    static constexpr uint16_t kCiffModelId = 0x1834;
    static constexpr uint16_t kCiffDecoderTable = 0x1835;
    static constexpr uint16_t kCiffRawData = 0x2005;
    // Value of GetMakerNoteTag129 when the tag is missing.
    static constexpr int32_t kMissingTag129 = static_cast<int32_t>(0x80000000u);

    QanZTiffExifCanon() = default;
    ~QanZTiffExifCanon() override = default;

    // A CIFF file (byte order, header length, "HEAPCCDR") or a TIFF structure.
    int16_t Read(QanZStorage* storage) override;
    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override;
    int32_t GetMakerNoteHeaderSize() override { return 0; }
    int16_t WriteMakerNoteHeader(uint8_t*) override { return 0; }

    bool IsCiff() const { return m_bCiff; }
    // Positive values, -1 when absent.
    int32_t GetRawWidth() const { return m_RawWidth; }
    int32_t GetRawHeight() const { return m_RawHeight; }
    int32_t GetRawDataOffset() const { return m_RawDataOffset; }
    // The decoder-table record; 0 also when the file has none (out empty).
    int16_t GetDecoderTable(QanZBufferINT8U& out) const;
    // The camera model identifier and the value after it; non-zero when absent.
    int16_t GetModelId(uint32_t out[2]) const;
    // The camera model: the CIFF model text, else the TIFF Model.
    QanZString GetModelText();
    // The maker note's image-type text (tag 6).
    QanZString GetImageTypeText();
    // Maker-note tag 129; kMissingTag129 when absent.
    int32_t GetMakerNoteTag129();

private:
    int16_t ReadCiff(QanZStorage* storage, bool bigEndian);
    // One heap: records and sub-heaps, depth-limited.
    int16_t ReadHeap(QanZStorage* storage, int64_t start, int64_t length, int32_t depth);

    bool m_bCiff = false;
    bool m_bCiffBigEndian = false;
    int64_t m_FileSize = 0;
    int32_t m_RawWidth = -1;
    int32_t m_RawHeight = -1;
    int32_t m_RawDataOffset = -1;
    QanZBufferINT8U m_DecoderTable;
    uint32_t m_ModelId[2] = {0, 0};
    bool m_bHasModelId = false;
    QanZString m_CiffModel;
    int32_t m_RecordCount = 0;
};
