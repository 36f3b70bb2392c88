#pragma once
// The Olympus maker note: the camera's white balance, colour matrix, black levels,
// tone choice, valid bits and strip interleave, read from the maker-note IFD and
// its image-processing sub-IFD (0x2040). Two header forms: "OLYMP\0" with offsets
// from the TIFF header, "OLYMPUS\0" + byte order with offsets from the maker
// note's first byte.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

class QanZTiffExifOlympus : public QanZTiffExifWithMakerNote {
public:
    // Maker-note tags read here.
    static constexpr uint16_t kTagColorMatrix = 0x1011;
    static constexpr uint16_t kTagBlackLevel = 0x1012;
    static constexpr uint16_t kTagRedBalance = 0x1017;
    static constexpr uint16_t kTagBlueBalance = 0x1018;
    static constexpr uint16_t kTagToneIndex = 0x1029;
    static constexpr uint16_t kTagValidBits = 0x102C;
    static constexpr uint16_t kTagInterleave = 0x103F;
    static constexpr uint16_t kTagImageProcessing = 0x2040;
    // Tags of the image-processing sub-IFD.
    static constexpr uint16_t kTagWBRBLevels = 0x0100;
    static constexpr uint16_t kTagBlackLevel2 = 0x0600;
    static constexpr uint16_t kTagValidBits2 = 0x0611;

    QanZTiffExifOlympus() = default;
    ~QanZTiffExifOlympus() override = default;

    // The header size (1 or more) of an Olympus maker note; -1 otherwise.
    static int32_t CheckMakerNoteHeader(const uint8_t* bytes, int32_t length);

    // The base reading, then the image-processing sub-IFD.
    int16_t Read(QanZStorage* storage) override;
    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override;
    int32_t GetMakerNoteHeaderSize() override;
    int16_t WriteMakerNoteHeader(uint8_t* destination) override;
    int32_t GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset) override;
    bool IsMakerNoteBigEndian() override;

    // Red and blue gains: 0x1017 / 0x1018 as (value 1 / 64) x (value 0 / 256), else
    // the sub-IFD's RB levels / 256. 1.0, 1.0 and -1 when absent.
    int16_t GetWB(double* gainR, double* gainB);
    // 0x1011: nine signed values / 256; the identity when absent. 0.
    int16_t GetColorMatrix(QanZMatrix3* matrix);
    // 0x1012, else the sub-IFD's 0x0600 with exactly four entries, else zeros. 0.
    int16_t GetBlackLevels(uint16_t levels[4]);
    // 0x1029; 1 when absent. 0.
    int16_t GetToneIndex(uint16_t* index);
    // 0x102C, else the sub-IFD's 0x0611; -1 when absent.
    int32_t GetValidBits();
    // 0x103F; -1 when absent.
    int32_t GetInterleave();
    // One of the built-in 1024-entry tone curves (an index outside 0 .. 2 selects
    // curve 1): the curve, its count and maximum, or null and count 0 when the
    // curves are not available.
    const uint16_t* GetToneTable(int32_t index, int32_t* count, int32_t* maximum);

    QanZTiffExifIFD m_ImageProcessing;

private:
    // The first value (or values) of a maker-note tag as integers; false when absent.
    bool MakerNoteValues(uint16_t id, int32_t* out, int32_t count, int32_t* found);
    static bool IFDValues(QanZTiffExifIFD& ifd, uint16_t id, int32_t* out, int32_t count, int32_t* found);

    bool m_bNewHeader = false;
    bool m_bHeaderBigEndian = false;
};
