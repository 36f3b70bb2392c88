#include "qanx/sdk/QanXSdkTiffExifXMPSDK.h"

#include <mutex>
#include <new>
#include <set>

#include "platform/SharedLibrary.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "qanx/sdk/QanXSdkXMPDLL.h"

namespace {

using InitializeFn = bool (*)();
using TerminateFn = void (*)();
using CreateHandleFn = uintptr_t (*)();
using CloseHandleFn = void (*)(uintptr_t);
using GetPropertyFn = bool (*)(uintptr_t, const char*, const char*, char*, uint32_t*, uint32_t*);
using SetPropertyFn = bool (*)(uintptr_t, const char*, const char*, const char*, uint32_t);
using DeletePropertyFn = bool (*)(uintptr_t, const char*, const char*);
using GetArrayItemFn = bool (*)(uintptr_t, const char*, const char*, int32_t, char*, uint32_t*, uint32_t*);
using SetArrayItemFn = bool (*)(uintptr_t, const char*, const char*, int32_t, const char*, uint32_t);
using AppendArrayItemFn = bool (*)(uintptr_t, const char*, const char*, uint32_t, const char*, uint32_t);
using DeleteArrayItemFn = bool (*)(uintptr_t, const char*, const char*, int32_t);
using GetStructFieldFn = bool (*)(uintptr_t, const char*, const char*, const char*, const char*, char*, uint32_t*,
                                  uint32_t*);
using SetStructFieldFn = bool (*)(uintptr_t, const char*, const char*, const char*, const char*, const char*,
                                  uint32_t);
using DeleteStructFieldFn = bool (*)(uintptr_t, const char*, const char*, const char*, const char*);
using CatenateArrayItemsFn = bool (*)(uintptr_t, const char*, const char*, const char*, const char*, uint32_t, char*,
                                      uint32_t*);
using SeparateArrayItemsFn = bool (*)(uintptr_t, const char*, const char*, uint32_t, const char*);
using ParseFromBufferFn = bool (*)(uintptr_t, const char*, uint32_t, uint32_t);
using SerializeToBufferFn = bool (*)(uintptr_t, char*, uint32_t*, uint32_t, uint32_t, const char*, const char*,
                                     int32_t);
using RegisterNamespaceFn = bool (*)(uintptr_t, const char*, const char*, char*, uint32_t*);
using GetNamespacePrefixFn = bool (*)(uintptr_t, const char*, char*, uint32_t*);
using GetNamespaceURIFn = bool (*)(uintptr_t, const char*, char*, uint32_t*);

// The process-wide binding: written by InitLibrary and EndLibrary only, at the
// engine's start and end, and read by the operations.
struct Binding {
    bool loaded = false;
    // The loaded file; null for the built-in library.
    platform::LibraryHandle file = nullptr;
    bool available = false;
    InitializeFn initialize = nullptr;
    TerminateFn terminate = nullptr;
    CreateHandleFn createHandle = nullptr;
    CloseHandleFn closeHandle = nullptr;
    GetPropertyFn getProperty = nullptr;
    SetPropertyFn setProperty = nullptr;
    DeletePropertyFn deleteProperty = nullptr;
    GetArrayItemFn getArrayItem = nullptr;
    SetArrayItemFn setArrayItem = nullptr;
    AppendArrayItemFn appendArrayItem = nullptr;
    DeleteArrayItemFn deleteArrayItem = nullptr;
    GetStructFieldFn getStructField = nullptr;
    SetStructFieldFn setStructField = nullptr;
    DeleteStructFieldFn deleteStructField = nullptr;
    CatenateArrayItemsFn catenateArrayItems = nullptr;
    SeparateArrayItemsFn separateArrayItems = nullptr;
    ParseFromBufferFn parseFromBuffer = nullptr;
    SerializeToBufferFn serializeToBuffer = nullptr;
    RegisterNamespaceFn registerNamespace = nullptr;
    GetNamespacePrefixFn getNamespacePrefix = nullptr;
    GetNamespaceURIFn getNamespaceURI = nullptr;
};

Binding g_Binding;
// The objects that hold a handle, so that the library's end closes what they
// still hold (their data would otherwise outlive the library). Objects are made
// and deleted on any thread.
std::mutex g_LiveLock;
std::set<QanXSdkTiffExifXMPSDK*> g_Live;

// The lookup of a loaded file's exports.
platform::LibraryHandle g_LookupFile = nullptr;
void* FileFunction(const char* name)
{
    return platform::libraryFunction(g_LookupFile, name);
}

template <typename F>
void Resolve(F& slot, QanXSdkTiffExifXMPSDK::EntryPointLookup lookup, const char* name)
{
    slot = reinterpret_cast<F>(lookup(name));
}

// First room for a got value; the library's answer decides the rest.
constexpr uint32_t kFirstRoom = 1024;
// A value asked for again is given the room the library named; a library that
// keeps asking for more is refused after this many tries.
constexpr int32_t kMaxTries = 4;

// Calls get (buffer, &length) until the value fits; false when the entry point
// failed or the value never fitted.
template <typename Get>
bool GetText(Get get, std::string& out)
{
    std::string room(kFirstRoom, '\0');
    for (int32_t attempt = 0; attempt < kMaxTries; ++attempt) {
        uint32_t length = static_cast<uint32_t>(room.size());
        if (!get(room.data(), &length))
            return false;
        if (length < room.size()) {
            out.assign(room.data(), length);
            return true;
        }
        if (length >= UINT32_MAX - 1)
            return false;
        room.assign(static_cast<size_t>(length) + 1, '\0');
    }
    return false;
}

} // namespace

// --- The library ---------------------------------------------------------------------

int16_t QanXSdkTiffExifXMPSDK::InitLibrary(const QanYPathSpecDirA* directory)
{
    SetCreator(&QanXSdkTiffExifXMPSDK::CreateInstance);
    if (!directory)
        return InitLibraryFrom(&QanXSdkXMPDLLFunction);
    EndLibrary();
    std::string path = directory->GetSystemPath();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kLibraryFileName;
    std::string error;
    platform::LibraryHandle file = platform::loadLibrary(path, &error);
    if (!file) {
        QanZDebug::TracePrintf("QanXSdkTiffExifXMPSDK::InitLibrary() : %s cannot be loaded : %s\n", path.c_str(),
                               error.c_str());
        return -1;
    }
    g_LookupFile = file;
    const int16_t result = InitLibraryFrom(&FileFunction);
    g_Binding.file = file;
    g_LookupFile = nullptr;
    return result;
}

int16_t QanXSdkTiffExifXMPSDK::InitLibraryFrom(EntryPointLookup lookup)
{
    SetCreator(&QanXSdkTiffExifXMPSDK::CreateInstance);
    // A file being loaded by InitLibrary stays: only an earlier library ends.
    if (g_Binding.loaded)
        EndLibrary();
    if (!lookup)
        return -1;
    Binding& b = g_Binding;
    b.loaded = true;
    Resolve(b.initialize, lookup, "QanXSdkXMPDLL_Initialize");
    Resolve(b.terminate, lookup, "QanXSdkXMPDLL_Terminate");
    Resolve(b.createHandle, lookup, "QanXSdkXMPDLL_CreateHandle");
    Resolve(b.closeHandle, lookup, "QanXSdkXMPDLL_CloseHandle");
    Resolve(b.getProperty, lookup, "QanXSdkXMPDLL_GetProperty");
    Resolve(b.setProperty, lookup, "QanXSdkXMPDLL_SetProperty");
    Resolve(b.deleteProperty, lookup, "QanXSdkXMPDLL_DeleteProperty");
    Resolve(b.getArrayItem, lookup, "QanXSdkXMPDLL_GetArrayItem");
    Resolve(b.setArrayItem, lookup, "QanXSdkXMPDLL_SetArrayItem");
    Resolve(b.appendArrayItem, lookup, "QanXSdkXMPDLL_AppendArrayItem");
    Resolve(b.deleteArrayItem, lookup, "QanXSdkXMPDLL_DeleteArrayItem");
    Resolve(b.getStructField, lookup, "QanXSdkXMPDLL_GetStructField");
    Resolve(b.setStructField, lookup, "QanXSdkXMPDLL_SetStructField");
    Resolve(b.deleteStructField, lookup, "QanXSdkXMPDLL_DeleteStructField");
    Resolve(b.catenateArrayItems, lookup, "QanXSdkXMPDLL_CatenateArrayItems");
    Resolve(b.separateArrayItems, lookup, "QanXSdkXMPDLL_SeparateArrayItems");
    Resolve(b.parseFromBuffer, lookup, "QanXSdkXMPDLL_ParseFromBuffer");
    Resolve(b.serializeToBuffer, lookup, "QanXSdkXMPDLL_SerializeToBuffer");
    Resolve(b.registerNamespace, lookup, "QanXSdkXMPDLL_RegisterNamespace");
    Resolve(b.getNamespacePrefix, lookup, "QanXSdkXMPDLL_GetNamespacePrefix");
    Resolve(b.getNamespaceURI, lookup, "QanXSdkXMPDLL_GetNamespaceURI");
    if (b.initialize && b.initialize()) {
        b.available = true;
        return 0;
    }
    QanZDebug::TracePrintf("QanXSdkTiffExifXMPSDK::InitLibrary() : the XMP library did not initialise.\n");
    return -1;
}

void QanXSdkTiffExifXMPSDK::EndLibrary()
{
    if (!g_Binding.loaded)
        return;
    {
        std::lock_guard<std::mutex> lock(g_LiveLock);
        for (QanXSdkTiffExifXMPSDK* object : g_Live) {
            if (g_Binding.closeHandle && object->m_Handle != 0)
                g_Binding.closeHandle(object->m_Handle);
            object->m_Handle = 0;
        }
        g_Live.clear();
    }
    // Only an initialised library is terminated: its start and end pair up.
    if (g_Binding.available && g_Binding.terminate)
        g_Binding.terminate();
    platform::unloadLibrary(g_Binding.file);
    g_Binding = Binding();
}

QanZTiffExifXMPSDK* QanXSdkTiffExifXMPSDK::CreateInstance()
{
    auto* object = new (std::nothrow) QanXSdkTiffExifXMPSDK;
    if (object && g_Binding.createHandle) {
        object->m_Handle = g_Binding.createHandle();
        if (object->m_Handle != 0) {
            std::lock_guard<std::mutex> lock(g_LiveLock);
            g_Live.insert(object);
        }
    }
    return object;
}

QanXSdkTiffExifXMPSDK::~QanXSdkTiffExifXMPSDK()
{
    {
        std::lock_guard<std::mutex> lock(g_LiveLock);
        g_Live.erase(this);
    }
    if (m_Handle != 0 && g_Binding.closeHandle)
        g_Binding.closeHandle(m_Handle);
}

bool QanXSdkTiffExifXMPSDK::IsAvailable()
{
    return g_Binding.available;
}

// --- Values and code pages ----------------------------------------------------------------

bool QanXSdkTiffExifXMPSDK::ToLibrary(const QanZString& value, std::string& out)
{
    if (m_nCodePage == kDefaultCodePage) {
        out = value.GetText();
        return true;
    }
    if (m_nCodePage != QanZString::kCodePageAnsi)
        return false;
    // ANSI text, or marked Unicode, through UTF-16 into UTF-8.
    QanZUnicode wide;
    if (wide.SetString(value.GetText(), QanZString::kCodePageAnsi) != 0)
        return false;
    QanZString utf8;
    if (wide.GetText() && utf8.SetUnicode(wide.GetText(), true, QanZString::kCodePageUtf8) != 0)
        return false;
    out = utf8.GetText();
    return true;
}

int16_t QanXSdkTiffExifXMPSDK::FromLibrary(const std::string& value, QanZString* out)
{
    if (!out)
        return -1;
    if (m_nCodePage == kDefaultCodePage) {
        *out = QanZString(value.c_str(), static_cast<int32_t>(value.size()), QanZString::kCodePageDefault);
        return 0;
    }
    if (m_nCodePage != QanZString::kCodePageAnsi)
        return -1;
    // A character the system code page cannot hold fails; the output stays.
    QanZString converted;
    if (converted.SetConverted(QanZString::kCodePageAnsi, value.c_str(), QanZString::kCodePageUtf8, true) != 0)
        return -1;
    converted.SetCodePage(QanZString::kCodePageAnsi);
    *out = converted;
    return 0;
}

// --- Operations ---------------------------------------------------------------------------

int16_t QanXSdkTiffExifXMPSDK::GetProperty(const QanZString& schemaNS, const QanZString& name, QanZString* value,
                                           uint32_t* options)
{
    if (!g_Binding.getProperty)
        return -1;
    std::string text;
    if (!GetText(
            [&](char* buffer, uint32_t* length) {
                return g_Binding.getProperty(m_Handle, schemaNS.GetText(), name.GetText(), buffer, length, options);
            },
            text))
        return -1;
    return FromLibrary(text, value);
}

int16_t QanXSdkTiffExifXMPSDK::SetProperty(const QanZString& schemaNS, const QanZString& name,
                                           const QanZString& value, uint32_t options)
{
    std::string text;
    if (!g_Binding.setProperty || !ToLibrary(value, text))
        return -1;
    return g_Binding.setProperty(m_Handle, schemaNS.GetText(), name.GetText(), text.c_str(), options) ? 0 : -1;
}

int16_t QanXSdkTiffExifXMPSDK::DeleteProperty(const QanZString& schemaNS, const QanZString& name)
{
    if (!g_Binding.deleteProperty)
        return -1;
    return g_Binding.deleteProperty(m_Handle, schemaNS.GetText(), name.GetText()) ? 0 : -1;
}

int16_t QanXSdkTiffExifXMPSDK::GetArrayItem(const QanZString& schemaNS, const QanZString& arrayName, int32_t index,
                                            QanZString* value, uint32_t* options)
{
    if (!g_Binding.getArrayItem)
        return -1;
    std::string text;
    if (!GetText(
            [&](char* buffer, uint32_t* length) {
                return g_Binding.getArrayItem(m_Handle, schemaNS.GetText(), arrayName.GetText(), index, buffer,
                                              length, options);
            },
            text))
        return -1;
    return FromLibrary(text, value);
}

int16_t QanXSdkTiffExifXMPSDK::SetArrayItem(const QanZString& schemaNS, const QanZString& arrayName, int32_t index,
                                            const QanZString& value, uint32_t options)
{
    std::string text;
    if (!g_Binding.setArrayItem || !ToLibrary(value, text))
        return -1;
    return g_Binding.setArrayItem(m_Handle, schemaNS.GetText(), arrayName.GetText(), index, text.c_str(), options)
               ? 0
               : -1;
}

int16_t QanXSdkTiffExifXMPSDK::AppendArrayItem(const QanZString& schemaNS, const QanZString& arrayName,
                                               uint32_t arrayOptions, QanZString value, uint32_t itemOptions)
{
    std::string text;
    if (!g_Binding.appendArrayItem || !ToLibrary(value, text))
        return -1;
    return g_Binding.appendArrayItem(m_Handle, schemaNS.GetText(), arrayName.GetText(), arrayOptions, text.c_str(),
                                     itemOptions)
               ? 0
               : -1;
}

int16_t QanXSdkTiffExifXMPSDK::DeleteArrayItem(const QanZString& schemaNS, const QanZString& arrayName,
                                               int32_t index)
{
    if (!g_Binding.deleteArrayItem)
        return -1;
    return g_Binding.deleteArrayItem(m_Handle, schemaNS.GetText(), arrayName.GetText(), index) ? 0 : -1;
}

int16_t QanXSdkTiffExifXMPSDK::CatenateArrayItems(const QanZString& schemaNS, const QanZString& arrayName,
                                                  const QanZString& separator, const QanZString& quotes,
                                                  uint32_t options, QanZString* catenated)
{
    if (!g_Binding.catenateArrayItems)
        return -1;
    std::string text;
    if (!GetText(
            [&](char* buffer, uint32_t* length) {
                return g_Binding.catenateArrayItems(m_Handle, schemaNS.GetText(), arrayName.GetText(),
                                                    separator.GetText(), quotes.GetText(), options, buffer, length);
            },
            text))
        return -1;
    return FromLibrary(text, catenated);
}

int16_t QanXSdkTiffExifXMPSDK::SeparateArrayItems(const QanZString& schemaNS, const QanZString& arrayName,
                                                  uint32_t options, const QanZString& catenated)
{
    std::string text;
    if (!g_Binding.separateArrayItems || !ToLibrary(catenated, text))
        return -1;
    return g_Binding.separateArrayItems(m_Handle, schemaNS.GetText(), arrayName.GetText(), options, text.c_str())
               ? 0
               : -1;
}

int16_t QanXSdkTiffExifXMPSDK::GetStructField(const QanZString& schemaNS, const QanZString& structName,
                                              const QanZString& fieldNS, const QanZString& fieldName,
                                              QanZString* value, uint32_t* options)
{
    if (!g_Binding.getStructField)
        return -1;
    std::string text;
    if (!GetText(
            [&](char* buffer, uint32_t* length) {
                return g_Binding.getStructField(m_Handle, schemaNS.GetText(), structName.GetText(),
                                                fieldNS.GetText(), fieldName.GetText(), buffer, length, options);
            },
            text))
        return -1;
    return FromLibrary(text, value);
}

int16_t QanXSdkTiffExifXMPSDK::SetStructField(const QanZString& schemaNS, const QanZString& structName,
                                              const QanZString& fieldNS, const QanZString& fieldName,
                                              const QanZString& value, uint32_t options)
{
    std::string text;
    if (!g_Binding.setStructField || !ToLibrary(value, text))
        return -1;
    return g_Binding.setStructField(m_Handle, schemaNS.GetText(), structName.GetText(), fieldNS.GetText(),
                                    fieldName.GetText(), text.c_str(), options)
               ? 0
               : -1;
}

int16_t QanXSdkTiffExifXMPSDK::DeleteStructField(const QanZString& schemaNS, const QanZString& structName,
                                                 const QanZString& fieldNS, const QanZString& fieldName)
{
    if (!g_Binding.deleteStructField)
        return -1;
    return g_Binding.deleteStructField(m_Handle, schemaNS.GetText(), structName.GetText(), fieldNS.GetText(),
                                       fieldName.GetText())
               ? 0
               : -1;
}

int16_t QanXSdkTiffExifXMPSDK::ParseFromBuffer(const char* buffer, uint32_t length, uint32_t options)
{
    if (!g_Binding.parseFromBuffer)
        return -1;
    return g_Binding.parseFromBuffer(m_Handle, buffer, length, options) ? 0 : -1;
}

int16_t QanXSdkTiffExifXMPSDK::SerializeToBuffer(char* buffer, uint32_t* length, uint32_t options, uint32_t padding,
                                                 const QanZString& newline, const QanZString& indent,
                                                 int32_t baseIndent)
{
    if (!g_Binding.serializeToBuffer || !length)
        return -1;
    return g_Binding.serializeToBuffer(m_Handle, buffer, length, options, padding, newline.GetText(),
                                       indent.GetText(), baseIndent)
               ? 0
               : -1;
}

int16_t QanXSdkTiffExifXMPSDK::RegisterNamespace(const QanZString& namespaceURI, const QanZString& suggestedPrefix,
                                                 QanZString* registeredPrefix)
{
    if (!g_Binding.registerNamespace)
        return -1;
    std::string text;
    if (!GetText(
            [&](char* buffer, uint32_t* length) {
                return g_Binding.registerNamespace(m_Handle, namespaceURI.GetText(), suggestedPrefix.GetText(),
                                                   buffer, length);
            },
            text))
        return -1;
    return FromLibrary(text, registeredPrefix);
}

int16_t QanXSdkTiffExifXMPSDK::GetNamespacePrefix(const QanZString& namespaceURI, QanZString* prefix)
{
    if (!g_Binding.getNamespacePrefix)
        return -1;
    std::string text;
    if (!GetText(
            [&](char* buffer, uint32_t* length) {
                return g_Binding.getNamespacePrefix(m_Handle, namespaceURI.GetText(), buffer, length);
            },
            text))
        return -1;
    return FromLibrary(text, prefix);
}

int16_t QanXSdkTiffExifXMPSDK::GetNamespaceURI(const QanZString& prefix, QanZString* namespaceURI)
{
    if (!g_Binding.getNamespaceURI)
        return -1;
    std::string text;
    if (!GetText(
            [&](char* buffer, uint32_t* length) {
                return g_Binding.getNamespaceURI(m_Handle, prefix.GetText(), buffer, length);
            },
            text))
        return -1;
    return FromLibrary(text, namespaceURI);
}
