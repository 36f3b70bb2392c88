#pragma once
// XMP data model operations (simple properties, array items, struct fields,
// whole packets, namespaces) behind an abstract interface, so that the engine
// does not depend on an XMP library. The glue layer registers the one
// implementation; until then Create answers null, and an implementation whose
// library is not available answers IsAvailable false and -1 from every
// operation. Names, values and option bits are those of the XMP data model
// (ISO 16684-1); option bits pass through uninterpreted.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZStringTypeDefine.h"

class QanZString;

class QanZTiffExifXMPSDK : public QanZStringTypeDefine {
public:
    // Makes a new object owned by the caller, or null.
    using Creator = QanZTiffExifXMPSDK* (*)();

    // The code page of values by default: UTF-8 on both sides.
    static constexpr int32_t kDefaultCodePage = 65001;
    // Option bits of the data model used by callers.
    static constexpr uint32_t kPropValueIsStruct = 0x100;
    static constexpr uint32_t kPropValueIsArray = 0x200;
    static constexpr uint32_t kPropArrayIsOrdered = 0x400;
    static constexpr uint32_t kPropArrayIsAlternate = 0x800;
    // Serialisation options: no packet wrapper; a packet padded to exactly the
    // length asked for.
    static constexpr uint32_t kSerialOmitPacketWrapper = 0x10;
    static constexpr uint32_t kSerialExactPacketLength = 0x200;

    QanZTiffExifXMPSDK() = default;
    virtual ~QanZTiffExifXMPSDK() = default;
    QanZTiffExifXMPSDK(const QanZTiffExifXMPSDK&) = delete;
    QanZTiffExifXMPSDK& operator=(const QanZTiffExifXMPSDK&) = delete;

    // Results are 0 for success and -1 for failure (the value refused, the
    // property absent, the library not available). A got value lands in *value
    // only on success; options receives the property's option bits when given.
    virtual bool IsAvailable();
    virtual int16_t GetProperty(const QanZString& schemaNS, const QanZString& name, QanZString* value,
                                uint32_t* options);
    virtual int16_t SetProperty(const QanZString& schemaNS, const QanZString& name, const QanZString& value,
                                uint32_t options);
    virtual int16_t DeleteProperty(const QanZString& schemaNS, const QanZString& name);
    // Item indexes count from 1; -1 (as index) is the last item.
    virtual int16_t GetArrayItem(const QanZString& schemaNS, const QanZString& arrayName, int32_t index,
                                 QanZString* value, uint32_t* options);
    virtual int16_t SetArrayItem(const QanZString& schemaNS, const QanZString& arrayName, int32_t index,
                                 const QanZString& value, uint32_t options);
    // The value is the operation's own copy, destroyed on every path.
    virtual int16_t AppendArrayItem(const QanZString& schemaNS, const QanZString& arrayName, uint32_t arrayOptions,
                                    QanZString value, uint32_t itemOptions);
    virtual int16_t DeleteArrayItem(const QanZString& schemaNS, const QanZString& arrayName, int32_t index);
    // The items as one text, separated by separator; an item that holds a
    // separator or quote character is put in the first quote character.
    virtual int16_t CatenateArrayItems(const QanZString& schemaNS, const QanZString& arrayName,
                                       const QanZString& separator, const QanZString& quotes, uint32_t options,
                                       QanZString* catenated);
    // Replaces the array by the items of a text that CatenateArrayItems made
    // (items separated by semicolons, commas, tabs or line breaks).
    virtual int16_t SeparateArrayItems(const QanZString& schemaNS, const QanZString& arrayName, uint32_t options,
                                       const QanZString& catenated);
    virtual int16_t GetStructField(const QanZString& schemaNS, const QanZString& structName,
                                   const QanZString& fieldNS, const QanZString& fieldName, QanZString* value,
                                   uint32_t* options);
    virtual int16_t SetStructField(const QanZString& schemaNS, const QanZString& structName,
                                   const QanZString& fieldNS, const QanZString& fieldName, const QanZString& value,
                                   uint32_t options);
    virtual int16_t DeleteStructField(const QanZString& schemaNS, const QanZString& structName,
                                      const QanZString& fieldNS, const QanZString& fieldName);
    // Replaces the data by the packet's.
    virtual int16_t ParseFromBuffer(const char* buffer, uint32_t length, uint32_t options);
    // The serialised packet into buffer, *length bytes large; *length receives
    // the bytes written, or when they do not fit (or buffer is null) the bytes
    // needed, with -1.
    virtual int16_t SerializeToBuffer(char* buffer, uint32_t* length, uint32_t options, uint32_t padding,
                                      const QanZString& newline, const QanZString& indent, int32_t baseIndent);
    virtual int16_t RegisterNamespace(const QanZString& namespaceURI, const QanZString& suggestedPrefix,
                                      QanZString* registeredPrefix);
    virtual int16_t GetNamespacePrefix(const QanZString& namespaceURI, QanZString* prefix);
    virtual int16_t GetNamespaceURI(const QanZString& prefix, QanZString* namespaceURI);
    // How values are converted: 65001 UTF-8 on both sides; -1 the system ANSI
    // code page on the program's side (set values may also be marked Unicode);
    // any other code page gets no values.
    virtual void SetCodePage(int32_t codePage);
    virtual int32_t GetCodePage();

    // Stores the creator; a later call replaces it.
    static void SetCreator(Creator creator);
    // A new object from the registered creator; null when none is registered.
    static QanZTiffExifXMPSDK* Create();

protected:
    int32_t m_nCodePage = kDefaultCodePage;
};
