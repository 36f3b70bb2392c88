#pragma once
// The DNG writer: the TIFF writer's path for the DNG file kinds with the DNG
// write information that the metadata builder turns into the DNG tags.
//   130  three samples per pixel, rows (metadata modes 0 and 3; 1 without a
//        source model)
//   266  one sample per pixel (a mosaic), rows (metadata mode 3)
//   298  one sample per pixel in 256 × 256 lossless-JPEG tiles, the edge tiles
//        padded with their last two rows and columns (metadata mode 3)
//   162  refused
#include <cstdint>

#include "qane/output/QanEImageOutputTiff.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifDNGWriteInfo.h"

class QanEImageOutputDNG : public QanEImageOutputTiff {
public:
    QanEImageOutputDNG() = default;
    ~QanEImageOutputDNG() override = default;

    // A copy of the record (its black levels by contents); -1 for null.
    int16_t SetDNGWriteInfo(const QanZTiffExifDNGWriteInfo* info);
    QanZTiffExifDNGWriteInfo* GetDNGWriteInfo() override { return &m_DNGWriteInfo; }

    QanZTiffExifDNGWriteInfo m_DNGWriteInfo;
};
