#pragma once
// The XMP-aware metadata object: an XMP packet parsed into the outside XMP
// library's data model (through the registered QanZTiffExifXMPSDK) and read
// property by property. Without an available library, simple properties (a
// text written as an attribute of its description or as an element of its own)
// are still found by a built-in reader of the packet.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

class QanZTiffExifXMPSDK;

class QanZTiffExifXMP : public QanZTiffExifWithMakerNote {
public:
    // Schemas the engine reads.
    static constexpr const char* kNamespaceXmp = "http://ns.adobe.com/xap/1.0/";
    static constexpr const char* kNamespaceAux = "http://ns.adobe.com/exif/1.0/aux/";

    // Takes an object of the XMP library (none while no creator is registered).
    QanZTiffExifXMP();
    // The other's model and packet, parsed again into an object of its own.
    QanZTiffExifXMP(const QanZTiffExifXMP& other);
    ~QanZTiffExifXMP() override;

    QanZTiffExif* Clone() const override;

    // Replaces the packet. Through the library when it is available (its
    // result), else kept for the built-in reader; -1 for an empty packet.
    int16_t ParseFromBuffer(const QanZBufferINT8U& packet);
    // The text of a property by its schema's namespace URI and its name; -1
    // when it is absent or not a simple text, value untouched.
    int16_t GetProperty(const QanZString& schemaNS, const QanZString& name, QanZString& value);

    // No maker note of its own.
    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override;
    int32_t GetMakerNoteHeaderSize() override;
    int16_t WriteMakerNoteHeader(uint8_t* destination) override;

private:
    QanZTiffExifXMPSDK* m_pXmp = nullptr;
    // The packet as parsed, for the built-in reader.
    std::string m_Packet;
};
