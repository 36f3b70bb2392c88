#pragma once
// The engine's XMP operations on the outside XMP library: one process-wide
// table of the library's 21 entry points (loaded by InitLibrary at the end of
// the engine's start, cleared by EndLibrary at its end) and, per object, one
// handle of the library's data object. Values are exchanged as UTF-8, or in
// the system code page for objects set to code page -1.
//
// Results: 0, or -1 when the entry point is missing, the library refused the
// call or its answer cannot be delivered. A got value of any length comes
// through (the buffer grows to what the library asks for).
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifXMPSDK.h"

class QanYPathSpecDirA;

class QanXSdkTiffExifXMPSDK : public QanZTiffExifXMPSDK {
public:
    // The library file looked for in a folder given to InitLibrary.
    static constexpr const char* kLibraryFileName = "QanXSdkXMPDLL.so";
    // The address of an entry point by its exported name, or null.
    using EntryPointLookup = void* (*)(const char* name);

    // Registers CreateInstance as the creator (whether or not the library loads),
    // then loads the library: the built-in one for a null folder, else the file
    // kLibraryFileName in the folder; resolves the entry points and initialises
    // the library. 0 when it is available; -1 otherwise (a library that loaded
    // but did not initialise stays loaded until EndLibrary). A library loaded
    // before is ended first.
    static int16_t InitLibrary(const QanYPathSpecDirA* directory);
    // InitLibrary with the entry points that lookup gives (a library whose
    // exports are missing or different, for example).
    static int16_t InitLibraryFrom(EntryPointLookup lookup);
    // Closes the handles objects still hold (they keep working as objects of
    // an unavailable library), terminates and unloads the library and empties
    // the table; nothing when none is loaded.
    static void EndLibrary();
    // A new object with code page 65001 and, when the library can make one, its
    // own handle; null only when memory runs out.
    static QanZTiffExifXMPSDK* CreateInstance();

    QanXSdkTiffExifXMPSDK() = default;
    // Closes the handle while the library is loaded.
    ~QanXSdkTiffExifXMPSDK() override;

    // The library's state, not this object's handle.
    bool IsAvailable() override;
    int16_t GetProperty(const QanZString& schemaNS, const QanZString& name, QanZString* value,
                        uint32_t* options) override;
    int16_t SetProperty(const QanZString& schemaNS, const QanZString& name, const QanZString& value,
                        uint32_t options) override;
    int16_t DeleteProperty(const QanZString& schemaNS, const QanZString& name) override;
    int16_t GetArrayItem(const QanZString& schemaNS, const QanZString& arrayName, int32_t index, QanZString* value,
                         uint32_t* options) override;
    int16_t SetArrayItem(const QanZString& schemaNS, const QanZString& arrayName, int32_t index,
                         const QanZString& value, uint32_t options) override;
    int16_t AppendArrayItem(const QanZString& schemaNS, const QanZString& arrayName, uint32_t arrayOptions,
                            QanZString value, uint32_t itemOptions) override;
    int16_t DeleteArrayItem(const QanZString& schemaNS, const QanZString& arrayName, int32_t index) override;
    int16_t CatenateArrayItems(const QanZString& schemaNS, const QanZString& arrayName, const QanZString& separator,
                               const QanZString& quotes, uint32_t options, QanZString* catenated) override;
    int16_t SeparateArrayItems(const QanZString& schemaNS, const QanZString& arrayName, uint32_t options,
                               const QanZString& catenated) override;
    int16_t GetStructField(const QanZString& schemaNS, const QanZString& structName, const QanZString& fieldNS,
                           const QanZString& fieldName, QanZString* value, uint32_t* options) override;
    int16_t SetStructField(const QanZString& schemaNS, const QanZString& structName, const QanZString& fieldNS,
                           const QanZString& fieldName, const QanZString& value, uint32_t options) override;
    int16_t DeleteStructField(const QanZString& schemaNS, const QanZString& structName, const QanZString& fieldNS,
                              const QanZString& fieldName) override;
    int16_t ParseFromBuffer(const char* buffer, uint32_t length, uint32_t options) override;
    int16_t SerializeToBuffer(char* buffer, uint32_t* length, uint32_t options, uint32_t padding,
                              const QanZString& newline, const QanZString& indent, int32_t baseIndent) override;
    int16_t RegisterNamespace(const QanZString& namespaceURI, const QanZString& suggestedPrefix,
                              QanZString* registeredPrefix) override;
    int16_t GetNamespacePrefix(const QanZString& namespaceURI, QanZString* prefix) override;
    int16_t GetNamespaceURI(const QanZString& prefix, QanZString* namespaceURI) override;

    // The library's data object of this instance; 0 when none.
    uintptr_t m_Handle = 0;

private:
    // The value text handed to the library under the object's code page; false
    // when it cannot be converted.
    bool ToLibrary(const QanZString& value, std::string& out);
    // A got value (UTF-8) stored into *out under the object's code page.
    int16_t FromLibrary(const std::string& value, QanZString* out);
};
