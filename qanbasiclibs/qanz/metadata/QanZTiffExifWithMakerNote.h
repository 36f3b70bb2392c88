#pragma once
// The metadata object with one maker-note IFD: after the ordinary metadata it
// finds the Exif MakerNote (37500), lets the maker class recognise its header and
// reads the IFD behind it; on output it writes the maker note back into the
// MakerNote value with offsets that fit where that value lands. The per-maker
// classes derive from it and supply the three header functions.
#include <cstdint>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

class QanZTiffExifWithMakerNote : public QanZTiffExif {
public:
    QanZTiffExifWithMakerNote();
    // The source's model with an empty maker note in the source's byte order.
    explicit QanZTiffExifWithMakerNote(const QanZTiffExif& source);
    // Every member, the maker-note IFD included.
    QanZTiffExifWithMakerNote(const QanZTiffExifWithMakerNote& other) = default;
    ~QanZTiffExifWithMakerNote() override = default;

    int32_t GetKind() override;
    // The base reading, then ReadMakerNote unless the maker-note IFD was loaded
    // with ReadMakerNoteIFD. A maker note that cannot be read never fails Read.
    int16_t Read(QanZStorage* storage) override;
    // Writes the structure with the maker note in the byte order that
    // m_nMakerNoteByteOrder chooses and its offsets counted from the base that
    // GetMakerNoteOffset gives for where the value lands. Without a maker note to
    // write, MakerNote is removed from Exif IFD 0 and the rest is written.
    int16_t Write(QanZStorage* storage) override;
    // Puts a provisional MakerNote (offsets from its own first byte) into Exif
    // IFD 0, or removes it when there is none to write, then the base.
    int32_t PrepareLinkTags() override;
    // The base answer; when it succeeded, the maker-note IFD's data end plus
    // m_nMakerNoteOffset counts too.
    int16_t CalcDataSize(int32_t* end) override;
    // The first Exif IFD whose MakerNote the maker class accepts gives the
    // maker-note IFD; -1 (an empty maker-note IFD) when none does.
    int16_t ReadMakerNote(QanZStorage* storage) override;
    // The base reduction, then an empty maker note (so that none is written).
    int16_t ReduceToBasicTags() override;
    // The base answer; where it cannot tell, Adobe RGB (2).
    int32_t GetColorSpaceKind() override;
    // The base dump, then, with a tag-name table, the maker-note tags.
    int16_t Dump(QanZTiffExifMessageFunc callback, void* user) override;
    // The base map with the maker note's value replaced by its header (as the
    // maker class's hook sizes it) and the regions of the maker-note IFD.
    int16_t DumpHeader(QanZMapAnalizeList& list) override;

    // --- The maker class's part --------------------------------------------------
    // The complete MakerNote value: the header size at which the IFD starts (0 or
    // more), negative when it is not this maker's note, INT32_MAX to stop looking.
    virtual int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) = 0;
    // Bytes that WriteMakerNoteHeader writes.
    virtual int32_t GetMakerNoteHeaderSize() = 0;
    virtual int16_t WriteMakerNoteHeader(uint8_t* destination) = 0;

    // Header, then the maker-note IFD in m_bMakerNoteBigEndian order, its value
    // offsets counted from the maker note's first byte minus shift.
    virtual int16_t WriteMakerNote(QanZBufferINT8U& out, int32_t shift);
    // Base of the maker-note offsets for a value at makerNoteValueOffset
    // (relative to the header at tiffHeaderOffset): here the TIFF header.
    virtual int32_t GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset);
    // MakerNote (37500), UNDEFINED, holding WriteMakerNote's bytes; -1 when empty.
    virtual int16_t MakeUpMakerNote(QanZTiffExifTag& tag, int32_t shift);
    // CopyValues and the maker-note members.
    virtual void CopyMakerNoteValues(const QanZTiffExifWithMakerNote& other);
    virtual bool IsMakerNoteBigEndian();
    virtual int32_t GetMakerNoteTagCount();
    virtual int16_t GetMakerNoteTagAt(QanZTiffExifTag& out, int32_t i);
    virtual int16_t GetMakerNoteTag(QanZTiffExifTag* out, uint16_t id);
    // The IFD index n accepts only 0, the single maker-note IFD.
    virtual int16_t GetMakerNoteTagInt(int32_t* value, int32_t n, uint16_t id);
    virtual int16_t SetMakerNoteTag(const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t DeleteMakerNoteTag(int32_t n, uint16_t id);
    virtual int16_t DeleteAllMakerNoteTags();
    // The table that dumps name maker-note tags with; not owned. Maker classes
    // let null select their own table.
    virtual int16_t SetMakerNoteTagNames(const QanZTiffExifTagName* table);
    virtual const QanZTiffExifTagName* GetMakerNoteTagNames();
    virtual int16_t SetMakerNoteUserData(void* user);
    virtual void* GetMakerNoteUserData();
    // Reads the maker-note IFD at the storage's position with offsets relative
    // to base; on success it is kept from later reads.
    virtual int16_t ReadMakerNoteIFD(QanZStorage* storage, bool bigEndian, int32_t base, bool skipBadEntries,
                                     int32_t valueBias, bool loadValues);

    // Storage position the maker-note offsets count from.
    int32_t m_nMakerNoteOffset = 0;
    QanZTiffExifIFD m_MakerNoteIFD;
    bool m_bMakerNoteBigEndian = true;
    bool m_bMakerNoteRead = false;
    // Byte order of a written maker note: -1 the object's, 1 big-endian, any
    // other value little-endian.
    int32_t m_nMakerNoteByteOrder = -1;
    void* m_pMakerNoteUserData = nullptr;
    // Names of the maker-note tags for dumps; static data of the maker class.
    const QanZTiffExifTagName* m_MakerNoteTagNames = nullptr;
};
