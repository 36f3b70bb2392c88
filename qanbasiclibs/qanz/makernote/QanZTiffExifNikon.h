#pragma once
// The Nikon maker note: version, white balance and black levels. Three forms: a
// bare IFD with offsets from the file's TIFF header, "Nikon\0\1" with the same
// base, and "Nikon\0\2" with an embedded TIFF header ten bytes in that the
// offsets count from.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

class QanZTiffExifNikon : public QanZTiffExifWithMakerNote {
public:
    static constexpr uint16_t kTagVersion = 0x0001;
    static constexpr uint16_t kTagWBLevels = 0x000C;
    static constexpr uint16_t kTagBlackLevel = 0x003D;

    QanZTiffExifNikon() = default;
    ~QanZTiffExifNikon() override = default;

    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override;
    int32_t GetMakerNoteHeaderSize() override;
    int16_t WriteMakerNoteHeader(uint8_t* destination) override;
    int32_t GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset) override;
    bool IsMakerNoteBigEndian() override;

    // Maker-note version (tag 1, four ASCII digits as a number); -1 when absent.
    int32_t GetVersion();
    // Tag 12 (red and blue levels) of versions 101 and above; brightness 1.0.
    // -1 (gains 1.0) when absent.
    int16_t GetWB(double* gainR, double* gainB, double* brightness);
    // Always the identity. 0.
    int16_t GetColorMatrix(QanZMatrix3* matrix);
    // The black levels of the camera model at the shot's ISO (from the model
    // table), else the file's own black-level tag; -1 when neither knows one.
    int16_t GetBlackLevels(uint16_t levels[4]);
    // Scale of the brightness that GetWB gives.
    static constexpr double kBrightnessScale = 1.0;

private:
    int32_t m_HeaderSize = 0;
    bool m_bHeaderBigEndian = false;
};
