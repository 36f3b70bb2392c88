#pragma once
// Abstract root of the area objects, identified by four-character type tags, and
// the process-wide creator that makes objects from a class tag when a layer file
// is read.
#include <cstdint>

// A tag is a 32-bit value whose bytes, most significant first, are four characters.
constexpr uint32_t QanZMakeTag(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

class QanZObject;

// Makes objects from class tags; registered once at start-up, before any file is
// read.
class QanZObjectCreator {
public:
    virtual ~QanZObjectCreator() = default;
    // A new object of the class, or null for a tag it does not know.
    virtual QanZObject* CreateObject(uint32_t classTag) = 0;
};

class QanZObject {
public:
    static constexpr uint32_t kKindTagObject = QanZMakeTag('Z', 'O', 'B', 'J'); // 1515143754

    QanZObject() = default;
    virtual ~QanZObject() = default;

    virtual uint32_t GetClassTag() const = 0;
    virtual uint32_t GetKindTag() const { return kKindTagObject; }
    virtual int32_t GetAttribute() const { return 0; }

    // Replaces the process-wide creator (null removes it); the previous one.
    static QanZObjectCreator* SetCreator(QanZObjectCreator* creator);
    // An object of the class from the creator; null when none is registered.
    static QanZObject* Create(uint32_t classTag);
};
