#pragma once
// Keyed scrambling of buffers, storages and files, and keyed permutations of
// index tables. Scrambling is a keyed rearrangement and mixing of bytes that
// keeps data from casual reading; it is not encryption. Data scrambled under a
// key string is restored only under the same string.
//
// A scrambled file is a 256-byte header, a first embedded block (the caller's
// bytes), a second one (a serialised TIFF/Exif structure), both scrambled as one
// buffer each, then the content in chunks of 4 MiB, each scrambled by itself.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZStorage;
class QanZTiffExif;

class QanZScrambler {
public:
    static constexpr int32_t kHeaderSize = 256;
    static constexpr int32_t kChunkSize = 4194304;

    QanZScrambler() = default;
    QanZScrambler(const QanZScrambler&) = delete;
    QanZScrambler& operator=(const QanZScrambler&) = delete;
    ~QanZScrambler() = default;

    // Derives the state from the string (null or empty: the initial state).
    // Returns 0.
    int16_t SetKey(const char* key);
    void SetState(uint64_t state, const char* key);
    uint64_t GetState() const { return m_State; }
    // Scrambles (or, with scramble false, restores) length bytes in place.
    int16_t ScrambleBuffer(uint8_t* bytes, int64_t length, bool scramble) const;
    // A keyed permutation of 0 .. count - 1.
    int16_t MakePermutation(int32_t* table, int32_t count) const;
    // CRC-32 of the key string; its low 16 bits are the header's check value.
    uint32_t GetKeyCheck() const;

    // Checks the header at the start of source (-1 for a short read, a wrong
    // check value, or lengths the source cannot hold), restores the first block
    // into firstBlock (skipped when null) and the second into exif (parsed;
    // skipped when null); leaves source at the content. header receives the
    // 256 header bytes when given.
    int16_t ReadHeader(QanZStorage* source, QanZBufferINT8U* firstBlock, uint8_t* header,
                       QanZObjContainer<QanZTiffExif>* exif) const;
    int16_t ReadFile(const char* path, QanZBufferINT8U* firstBlock, uint8_t* header,
                     QanZObjContainer<QanZTiffExif>* exif) const;
    // Writes the scrambled file of a plain source (scramble true, with the
    // first block's bytes and the Exif given, or read from the source when
    // readExifFromSource), or the plain content of a scrambled source.
    int16_t ConvertStorage(QanZStorage* source, QanZStorage* destination, bool scramble,
                           const QanZBufferINT8U* firstBlock, QanZTiffExif* exif, bool readExifFromSource) const;
    // The same between files; the destination is replaced only when the whole
    // conversion succeeded.
    int16_t ConvertFile(const char* sourcePath, const char* destinationPath, bool scramble,
                        const QanZBufferINT8U* firstBlock, QanZTiffExif* exif, bool readExifFromSource) const;

private:
    uint64_t Mix(uint64_t v) const;
    void PermuteBlock(uint8_t* bytes, int64_t m, uint64_t seed, bool scramble) const;

    uint64_t m_State = 0;
    QanZString m_Key;
};
