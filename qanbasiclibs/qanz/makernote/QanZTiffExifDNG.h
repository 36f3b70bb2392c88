#pragma once
// The metadata model of DNG files: file kind 120, object kind 130 ("DNG"). While
// it is read it looks for the camera maker's data of the DNG (DNGPrivateData,
// 50740, and the Make tag) and holds the maker-note reader that fits: the
// maker's own (also the partner "SAMSUNG" data) or Leica's. Private data is
// parsed inside its own bytes. It also answers the DNG input's format check.
#include <cstdint>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

class QanZTiffExifDNG : public QanZTiffExif {
public:
    static constexpr int32_t kKindDNG = 130;

    QanZTiffExifDNG();
    // A copy of any model treated as a DNG (file kind 120, maker-note pass on).
    explicit QanZTiffExifDNG(const QanZTiffExif& source);
    QanZTiffExifDNG(const QanZTiffExifDNG& other);
    ~QanZTiffExifDNG() override;

    QanZTiffExif* Clone() const override;
    int32_t GetKind() override;
    // The colour space of the rendered image: 1 for ColorSpace 1, 2 for 0xFFFF
    // (uncalibrated), -1 otherwise.
    int32_t GetColorSpaceKind() override;
    // DateTimeOriginal of IFD 0 moves into Exif IFD 0 (kept there when present).
    int16_t FixUpTags() override;
    // Builds and holds the maker-note reader of the DNG; the last read step's code.
    int16_t ReadMakerNote(QanZStorage* storage) override;
    // CopyValues of other (file kind and maker-data kind become -1).
    virtual int16_t CopyFrom(const QanZTiffExif& other);
    // 0 when the storage holds a whole DNG (DNGVersion BYTE and UniqueCameraModel
    // ASCII in IFD 0, every byte of the structure present); *size receives the
    // structure's size, rounded up to even where the storage holds that byte.
    virtual int16_t ReadDng(QanZStorage* storage, int32_t* size);
    // 0 for at least 8 bytes starting "II" 2A 00 or "MM" 00 2A.
    static int16_t CheckTiffHeader(const QanZBufferINT8U& buffer);

    // Forwards to a held Leica reader (object kind 200); -1 without one.
    int16_t ReadLeicaULongTable();
    int16_t ReadLeicaULongTable2();
    int16_t GetLeicaWBGains(double* gain1, double* gain2);

    // Raw kinds of the private data (GetMakerDataKind).
    static constexpr int32_t kRawKindTorvex = 243;
    static constexpr int32_t kRawKindSamsung = 383;
};
