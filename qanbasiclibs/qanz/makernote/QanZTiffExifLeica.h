#pragma once
// The least of Leica's metadata that the DNG model needs: the maker note read
// from the Exif MakerNote ("LEICA" and a zero byte, the IFD at byte 8), the two
// lens-table values and the white-balance gains of the cameras' tags.
#include <cstdint>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

class QanZTiffExifLeica : public QanZTiffExifWithMakerNote {
public:
    static constexpr int32_t kKindLeica = 200;

    QanZTiffExifLeica();
    explicit QanZTiffExifLeica(const QanZTiffExif& source);
    QanZTiffExifLeica(const QanZTiffExifLeica& other) = default;
    ~QanZTiffExifLeica() override = default;

    QanZTiffExif* Clone() const override;
    int32_t GetKind() override;

    // 8 for a maker note starting "LEICA" and a zero byte; -1 otherwise.
    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override;
    int32_t GetMakerNoteHeaderSize() override;
    int16_t WriteMakerNoteHeader(uint8_t* destination) override;
    // "LEICA" 0 0 0 notes count their offsets from the TIFF header, the numbered
    // forms from the maker note's first byte.
    int32_t GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset) override;
    // The maker note of the Exif IFDs; 0, or -1 when none is found or readable.
    int16_t ReadMakerNote(QanZStorage* storage) override;

    // Maker-note tag 849, else tag 12351 of IFD 0, as LONG: its first value when
    // it lies in 0 to 2, else 0 (0 too when both are missing).
    int16_t ReadULongTable();
    // The same with tags 850 and 12352.
    int16_t ReadULongTable2();
    // ((a - 128) × 3 + 128) / 128 of tags 12348 and 12349 (maker note first, else
    // IFD 0), each value raised by 0.5 when ReadULongTable2 gives 2. Missing
    // tags: 0 without values for the monochrome M (Typ 246), else the lookup's
    // code.
    int16_t GetWBGains(double* gain1, double* gain2);

private:
    // The LONG tag id of the maker note, else tag fallback of IFD 0.
    int16_t FindLong(uint16_t id, uint16_t fallback, uint32_t* value);
    // The header form of the maker note last recognised.
    bool m_bSelfRelative = false;
};
