#pragma once
// The shape through which a RAW image input makes a fresh reader of its own
// kind and recognises its own format, from a file's first bytes or from an
// open storage. Every Bayer RAW input carries it as a second base; the base
// answers "not this format" to everything.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZStorage;

class QanZFileFormatChecker {
public:
    QanZFileFormatChecker() = default;
    QanZFileFormatChecker(const QanZFileFormatChecker&) = default;
    QanZFileFormatChecker& operator=(const QanZFileFormatChecker&) = default;

    // A new, unopened input of the same class, handed out as its checker part;
    // the caller deletes it through that pointer. Null when none can be made.
    virtual QanZFileFormatChecker* NewReader();
    // The format's short name ("DNG", "CR2", ...).
    virtual QanZString GetFormatName();
    // How many leading bytes of a file CheckHeader examines.
    virtual int32_t GetHeaderSize();
    // header holds at least GetHeaderSize bytes from the start of the file.
    virtual bool CheckHeader(const uint8_t* header);
    // Lets the format's metadata reader read the open storage; true when it
    // succeeds, and then *value receives what the reading reported (-1: nothing).
    virtual bool CheckStorage(QanZStorage* storage, int64_t* value);
    virtual ~QanZFileFormatChecker() = default;

    // The storage check that keeps its value in m_StorageValue when it succeeds.
    bool CheckStorage(QanZStorage* storage);

    int64_t m_StorageValue = 0;
};
