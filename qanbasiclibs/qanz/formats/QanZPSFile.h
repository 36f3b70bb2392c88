#pragma once
// Reader of a Photoshop document's composite image: the header, the colour-mode
// data and layer sections skipped, the image resources kept, and the channel rows
// of the image-data section, stored raw or PackBits-compressed. All values are
// big-endian. Every count and length is bounded by the storage before use.
#include <cstdint>
#include <vector>


#include "qanbasiclibs/qanz/formats/QanZPSImageResource.h"

class QanZStorage;

class QanZPSFile {
public:
    static constexpr int16_t kErrFormat = -10006;

    // Header "8BPS" version 1 with depth 8 or 16, then the sections up to the
    // image data; the storage is kept for the row reads.
    int16_t Open(QanZStorage* storage);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetDepth() const { return m_Depth; }
    int32_t GetChannelCount() const { return m_Channels; }
    int32_t GetColorMode() const { return m_ColorMode; }
    const QanZPSImageResource* GetImageResources() const { return m_bResources ? &m_Resources : nullptr; }
    // Row of a channel into out (width samples of the depth; 16-bit samples as
    // stored, big-endian): 0, or a failure code.
    int16_t ReadChannelRow(int32_t channel, int32_t row, std::vector<uint8_t>& out);

private:
    QanZStorage* m_pStorage = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    int32_t m_Channels = 0;
    int32_t m_ColorMode = 0;
    int32_t m_Compression = 0;
    bool m_bResources = false;
    QanZPSImageResource m_Resources;
    // File offset of the image data after its compression word.
    int64_t m_DataStart = 0;
    // PackBits: byte count and file offset of every channel row.
    std::vector<uint16_t> m_RowBytes;
    std::vector<int64_t> m_RowOffsets;
};
