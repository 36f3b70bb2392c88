#pragma once
// Base helpers of the foundation library: the engine's base start-up, the
// numeric locale, number lists in settings text, a power-of-two mask and a
// holder that shares one object and clones it before a holder writes to it.
//
// Number lists are read in the C locale whatever the user's locale.
#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanZList;
class QanZStorage;
class QanZString;

// Runs the base set-up (lock system, random seed, numeric locale); every step is
// safe to repeat. Returns the result of QanZSetNumericLocale.
int16_t QanZBaseInit();
// Makes the numeric category the C locale, so that any printf-style number the
// engine writes or reads has a decimal point: 0, or -1 when refused.
int16_t QanZSetNumericLocale();
// v - 1 for a power of two from 2 to 2^31, else 0.
uint32_t QanZPowerOfTwoMask(uint32_t v);
// The C library's status of an open descriptor, its result unchanged.
int QanZFStat(int fd, struct stat* status);

// Values read from text: comma-separated decimal integers (each as strtol reads
// it: blanks, sign, digits; none gives 0); the value before the end counts, so an
// empty text gives one 0. At most max values.
int32_t QanZParseIntList(const char* text, int32_t* out, int32_t max);
// Decimal integers separated by a blank or, when no blank follows, a tab; stops
// at a value that does not convert.
int32_t QanZParseIntListWS(const char* text, int32_t* out, int32_t max);
// Comma-separated hexadecimal integers (optional 0x).
int32_t QanZParseHexList(const char* text, int32_t* out, int32_t max);
// Comma-separated reals (as atof reads them).
int32_t QanZParseDoubleList(const char* text, double* out, int32_t max);
// Up to length (0..8, else 8) hexadecimal digits, most significant first; a NUL
// ends early. 0, or -1 (out untouched) on another character.
int16_t QanZParseHex32(uint32_t* out, const char* text, int32_t length);
// Comma-separated integers of a string: max when max values were read.
int32_t QanZParseIntListStr(const QanZString& text, int32_t* out, int32_t max);

struct QanZParsedPoint {
    int32_t x;
    int32_t y;
};
// "x,y": exactly two values, else the default (or zeros without one).
QanZParsedPoint QanZParsePoint(const QanZString& text, const QanZParsedPoint* fallback);
// "left,top,right,bottom": exactly four values, else the default (or zeros).
QanZRect* QanZParseRect(QanZRect* out, const QanZString& text, const QanZRect* fallback);
// Every comma-separated value appended to list as a QanZListElementTemplate<int32_t>
// or <double> element; the count appended.
int32_t QanZParseIntListToList(const char* text, QanZList* list);
int32_t QanZParseDoubleListToList(const char* text, QanZList* list);

// An object a QanZSharedClone can share.
class QanZSharedCloneObject {
public:
    virtual ~QanZSharedCloneObject() = default;
    // A copy of this object; null when memory runs out.
    virtual QanZSharedCloneObject* Clone() const = 0;
    // A new object made for two arguments, for factories; the default makes none.
    virtual QanZSharedCloneObject* CreateFor(intptr_t a, intptr_t b) const;
};

// Shares one object among holders; a holder about to write takes its own copy
// when others share it. Holders live on the heap: the last Release deletes the
// holder together with its object.
class QanZSharedClone {
public:
    // Count 1 holding a copy of source.
    explicit QanZSharedClone(const QanZSharedCloneObject& source);
    QanZSharedClone(const QanZSharedClone&) = delete;
    QanZSharedClone& operator=(const QanZSharedClone&) = delete;

    // A new holder of what factory makes for (a, b); null when nothing is made.
    static QanZSharedClone* Create(const QanZSharedCloneObject& factory, intptr_t a, intptr_t b);
    QanZSharedClone* AddRef();
    // The shared object, for reading.
    const QanZSharedCloneObject* Get() const { return m_Object; }
    // The object to write: the holder's own when it is the only sharer; otherwise
    // *holder is replaced by a new holder of a copy (the old count drops by one).
    // Null without object, for a count below 1 or when the copy cannot be made.
    static QanZSharedCloneObject* GetForWrite(QanZSharedClone** holder);
    // 0 (the last one deletes object and holder), or -1 for a count below 1.
    int16_t Release();
    void DeleteObject();

    int32_t GetCount() const { return m_Count; }

    int32_t m_Count = 1;
    QanZSharedCloneObject* m_Object = nullptr;

private:
    QanZSharedClone() = default;
    ~QanZSharedClone() { DeleteObject(); }
};

// Where a block of bytes lies in a storage, for reading it whole.
class QanZStorageBlock {
public:
    void Clear()
    {
        m_Offset = 0;
        m_Size = 0;
    }
    // Each setter answers the end of the block, offset + size.
    int64_t SetOffset(int32_t offset)
    {
        m_Offset = offset;
        return static_cast<int64_t>(m_Offset) + m_Size;
    }
    int64_t SetSize(int32_t size)
    {
        m_Size = size;
        return static_cast<int64_t>(m_Offset) + m_Size;
    }
    // The size bytes at offset from the storage's start; null when the block is
    // empty or negative, memory runs out, or the seek or the read fails or comes
    // short.
    std::unique_ptr<uint8_t[]> Read(QanZStorage* storage) const;

    int32_t m_Offset = 0;
    int32_t m_Size = 0;
};
