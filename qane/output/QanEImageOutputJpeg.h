#pragma once
// The JPEG writer: baseline JPEG of a 32-bit source with Exif in APP1, the ICC
// profile in APP2, IPTC in APP13 and, on request, a Multi-Picture Format index
// in APP2 pointing at a second, reduced image appended to the main one.
//
// The whole file is assembled in memory (main image, second image, completed
// MPF index) and written to the target storage in one piece, so the index never
// has to be read back from the file and a failure writes nothing.
#include <cstdint>
#include <vector>

#include "qane/output/QanEImageOutput.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"

class QanEImageOutputJpeg : public QanEImageOutputStorage {
public:
    // MPF modes.
    static constexpr int32_t kMpfIndexOnly = 0;
    static constexpr int32_t kMpfLarge640 = 1;
    static constexpr int32_t kMpfLarge1920 = 2;
    // Room of the maker note's preview inside one Exif segment.
    static constexpr int32_t kExifBudget = 61440;
    static constexpr int32_t kMinPreviewRoom = 4096;

    QanEImageOutputJpeg() = default;
    ~QanEImageOutputJpeg() override = default;

    int16_t CheckOutputFormat(QanZStorage* storage, QanEImageServer* source, int32_t format) override;
    int16_t DoOutputInternal(QanZStorage* storage, QanEImageServer* source, const QanZRect& area, int32_t format,
                             int32_t metadataMode, int32_t thumbnailMode, QanZTccb* thumbnail, int32_t previewMode,
                             QanZTccb* preview, const QanZRect& coveredRect, int32_t fileKind) override;
    int16_t FinishOutput() override { return 0; }

    // Mode 0 or 1 with a quality 0..100; -1 for a mode outside 0..2, -2 for
    // mode 2, -3 for a quality outside 0..100. Nothing stored on an error.
    int16_t SetJpegQuality(int32_t quality, int32_t mode);
    int16_t SetYCbCrPositioning(int32_t positioning);
    int16_t SetMpfMode(int32_t mode);
    // The encoder's chroma code for an output format and metadata mode.
    static int32_t SamplingCode(int32_t format, int32_t metadataMode);
    // The size of the second MPF image of an area: 640 (1920) wide for a
    // landscape area, else 480 (1080) high; the other side 0 (from the aspect).
    static void SecondImageBox(int32_t mpfMode, const QanZRect& area, int32_t* width, int32_t* height);

    int32_t m_nYCbCrPositioning = 1;
    int32_t m_nQuality = 75;
    int32_t m_nParamMode = 0;
    uint8_t m_bEmbedProfile = 1;
    int32_t m_nMpfMode = -1;

private:
    // Appends the second image and completes the MPF index in the assembled file.
    int16_t CompleteMpf(std::vector<uint8_t>& file, QanEImageServer* source, const QanZRect& area);
    static int16_t WriteAll(QanZStorage* storage, const std::vector<uint8_t>& file);
};

// The position of the first byte after "MPF" NUL of the MPF APP2 segment in a
// JPEG stream and the bytes of the index behind it; -1 when a marker other than
// SOI, an APPn or COM comes first, or the stream ends.
int16_t QanEFindMpfIndex(const uint8_t* data, int64_t size, int64_t* indexStart, int32_t* indexBytes);
