// The XMP library's entry points on Exempi. Exempi has no struct-field, array
// deletion, catenation or separation calls: struct fields and array items are
// reached through XMP property paths ("struct/prefix:field", "array[i]"), and
// catenation and separation are done here on the array items.
#include "qanx/sdk/QanXSdkXMPDLL.h"

#include <exempi/xmp.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// What a handle stands for: the data object, replaced whole by a parse.
struct Holder {
    XmpPtr meta;
};

XmpPtr Object(uintptr_t handle)
{
    return reinterpret_cast<Holder*>(handle)->meta;
}

// An Exempi string freed on every path.
class Text {
public:
    Text() : m_String(xmp_string_new()) {}
    ~Text()
    {
        if (m_String)
            xmp_string_free(m_String);
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    XmpStringPtr Get() const { return m_String; }
    std::string Value() const
    {
        const char* text = m_String ? xmp_string_cstr(m_String) : nullptr;
        return text ? std::string(text, xmp_string_len(m_String)) : std::string();
    }

private:
    XmpStringPtr m_String;
};

// The value into the caller's buffer when it fits with its NUL; *length always
// receives the value's length.
bool Deliver(const std::string& value, char* out, uint32_t* length)
{
    if (!length)
        return false;
    const uint32_t capacity = *length;
    if (value.size() >= UINT32_MAX)
        return false;
    *length = static_cast<uint32_t>(value.size());
    if (out && value.size() < capacity) {
        std::memcpy(out, value.data(), value.size());
        out[value.size()] = '\0';
    }
    return true;
}

// A handle, a schema namespace the library knows (it reports every other one
// as an error of its own) and a name.
bool Valid(uintptr_t handle, const char* schemaNS, const char* name)
{
    if (handle == 0 || !schemaNS || !name)
        return false;
    Text prefix;
    return prefix.Get() && xmp_namespace_prefix(schemaNS, prefix.Get());
}

// "struct/prefix:field": the field's namespace must be registered.
bool StructFieldPath(const char* structName, const char* fieldNS, const char* fieldName, std::string& path)
{
    Text prefix;
    if (!prefix.Get() || !xmp_namespace_prefix(fieldNS, prefix.Get()))
        return false;
    std::string p = prefix.Value();
    if (!p.empty() && p.back() != ':')
        p += ':';
    path = std::string(structName) + "/" + p + fieldName;
    return true;
}

std::string ArrayItemPath(const char* arrayName, int32_t index)
{
    // -1 is the last item in XMP paths.
    return std::string(arrayName) + (index == -1 ? "[last()]" : "[" + std::to_string(index) + "]");
}

// The array's items in order.
std::vector<std::string> ItemsOf(XmpPtr xmp, const char* schemaNS, const char* arrayName)
{
    std::vector<std::string> items;
    for (int32_t i = 1;; ++i) {
        Text item;
        if (!item.Get() || !xmp_get_array_item(xmp, schemaNS, arrayName, i, item.Get(), nullptr))
            break;
        items.push_back(item.Value());
    }
    return items;
}

bool IsItemSeparator(char c)
{
    return c == ';' || c == ',' || c == '\t' || c == '\n' || c == '\r';
}

// Items of a catenated text: separated by semicolons, commas, tabs or line
// breaks, each trimmed of blanks; in quotes an item may hold anything, a
// doubled closing quote standing for one.
std::vector<std::string> SplitItems(const std::string& text, char open, char close)
{
    std::vector<std::string> items;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && (text[i] == ' ' || IsItemSeparator(text[i])))
            ++i;
        if (i >= n)
            break;
        std::string item;
        if (text[i] == open) {
            for (++i; i < n; ++i) {
                if (text[i] == close) {
                    if (i + 1 < n && text[i + 1] == close) {
                        item += close;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i];
            }
            while (i < n && !IsItemSeparator(text[i]))
                ++i;
        } else {
            const size_t start = i;
            while (i < n && !IsItemSeparator(text[i]))
                ++i;
            item = text.substr(start, i - start);
            while (!item.empty() && item.back() == ' ')
                item.pop_back();
        }
        items.push_back(item);
    }
    return items;
}

} // namespace

extern "C" {

bool QanXSdkXMPDLL_Initialize()
{
    return xmp_init();
}

void QanXSdkXMPDLL_Terminate()
{
    xmp_terminate();
}

uintptr_t QanXSdkXMPDLL_CreateHandle()
{
    XmpPtr meta = xmp_new_empty();
    if (!meta)
        return 0;
    auto* holder = new (std::nothrow) Holder{meta};
    if (!holder)
        xmp_free(meta);
    return reinterpret_cast<uintptr_t>(holder);
}

void QanXSdkXMPDLL_CloseHandle(uintptr_t handle)
{
    if (!handle)
        return;
    auto* holder = reinterpret_cast<Holder*>(handle);
    xmp_free(holder->meta);
    delete holder;
}

bool QanXSdkXMPDLL_GetProperty(uintptr_t handle, const char* schemaNS, const char* name, char* value,
                               uint32_t* length, uint32_t* options)
{
    Text text;
    if (!Valid(handle, schemaNS, name) || !text.Get() ||
        !xmp_get_property(Object(handle), schemaNS, name, text.Get(), options))
        return false;
    return Deliver(text.Value(), value, length);
}

bool QanXSdkXMPDLL_SetProperty(uintptr_t handle, const char* schemaNS, const char* name, const char* value,
                               uint32_t options)
{
    return Valid(handle, schemaNS, name) && value && xmp_set_property(Object(handle), schemaNS, name, value, options);
}

bool QanXSdkXMPDLL_DeleteProperty(uintptr_t handle, const char* schemaNS, const char* name)
{
    return Valid(handle, schemaNS, name) && xmp_delete_property(Object(handle), schemaNS, name);
}

bool QanXSdkXMPDLL_GetArrayItem(uintptr_t handle, const char* schemaNS, const char* arrayName, int32_t index,
                                char* value, uint32_t* length, uint32_t* options)
{
    Text text;
    if (!Valid(handle, schemaNS, arrayName) || !text.Get())
        return false;
    const std::string path = ArrayItemPath(arrayName, index);
    if (!xmp_get_property(Object(handle), schemaNS, path.c_str(), text.Get(), options))
        return false;
    return Deliver(text.Value(), value, length);
}

bool QanXSdkXMPDLL_SetArrayItem(uintptr_t handle, const char* schemaNS, const char* arrayName, int32_t index,
                                const char* value, uint32_t options)
{
    return Valid(handle, schemaNS, arrayName) && value &&
           xmp_set_array_item(Object(handle), schemaNS, arrayName, index, value, options);
}

bool QanXSdkXMPDLL_AppendArrayItem(uintptr_t handle, const char* schemaNS, const char* arrayName,
                                   uint32_t arrayOptions, const char* value, uint32_t itemOptions)
{
    return Valid(handle, schemaNS, arrayName) && value &&
           xmp_append_array_item(Object(handle), schemaNS, arrayName, arrayOptions, value, itemOptions);
}

bool QanXSdkXMPDLL_DeleteArrayItem(uintptr_t handle, const char* schemaNS, const char* arrayName, int32_t index)
{
    if (!Valid(handle, schemaNS, arrayName))
        return false;
    const std::string path = ArrayItemPath(arrayName, index);
    XmpPtr xmp = Object(handle);
    if (!xmp_has_property(xmp, schemaNS, path.c_str()))
        return false;
    return xmp_delete_property(xmp, schemaNS, path.c_str());
}

bool QanXSdkXMPDLL_GetStructField(uintptr_t handle, const char* schemaNS, const char* structName,
                                  const char* fieldNS, const char* fieldName, char* value, uint32_t* length,
                                  uint32_t* options)
{
    std::string path;
    Text text;
    if (!Valid(handle, schemaNS, structName) || !fieldNS || !fieldName || !text.Get() ||
        !StructFieldPath(structName, fieldNS, fieldName, path) ||
        !xmp_get_property(Object(handle), schemaNS, path.c_str(), text.Get(), options))
        return false;
    return Deliver(text.Value(), value, length);
}

bool QanXSdkXMPDLL_SetStructField(uintptr_t handle, const char* schemaNS, const char* structName,
                                  const char* fieldNS, const char* fieldName, const char* value, uint32_t options)
{
    std::string path;
    return Valid(handle, schemaNS, structName) && fieldNS && fieldName && value &&
           StructFieldPath(structName, fieldNS, fieldName, path) &&
           xmp_set_property(Object(handle), schemaNS, path.c_str(), value, options);
}

bool QanXSdkXMPDLL_DeleteStructField(uintptr_t handle, const char* schemaNS, const char* structName,
                                     const char* fieldNS, const char* fieldName)
{
    std::string path;
    if (!Valid(handle, schemaNS, structName) || !fieldNS || !fieldName ||
        !StructFieldPath(structName, fieldNS, fieldName, path))
        return false;
    XmpPtr xmp = Object(handle);
    return xmp_has_property(xmp, schemaNS, path.c_str()) && xmp_delete_property(xmp, schemaNS, path.c_str());
}

bool QanXSdkXMPDLL_CatenateArrayItems(uintptr_t handle, const char* schemaNS, const char* arrayName,
                                      const char* separator, const char* quotes, uint32_t, char* catenated,
                                      uint32_t* length)
{
    if (!Valid(handle, schemaNS, arrayName) || !separator)
        return false;
    XmpPtr xmp = Object(handle);
    uint32_t arrayOptions = 0;
    Text ignored;
    if (!ignored.Get() || !xmp_get_property(xmp, schemaNS, arrayName, ignored.Get(), &arrayOptions) ||
        !XMP_IS_PROP_ARRAY(arrayOptions))
        return false;
    const char open = quotes && quotes[0] ? quotes[0] : '"';
    const char close = quotes && quotes[0] && quotes[1] ? quotes[1] : open;
    std::string text;
    bool first = true;
    for (const std::string& item : ItemsOf(xmp, schemaNS, arrayName)) {
        if (!first)
            text += separator;
        first = false;
        bool quote = item.empty() || item.front() == ' ' || item.back() == ' ';
        for (char c : item)
            quote = quote || IsItemSeparator(c) || c == open || c == close;
        if (!quote) {
            text += item;
            continue;
        }
        text += open;
        for (char c : item) {
            text += c;
            if (c == close)
                text += close;
        }
        text += close;
    }
    return Deliver(text, catenated, length);
}

bool QanXSdkXMPDLL_SeparateArrayItems(uintptr_t handle, const char* schemaNS, const char* arrayName,
                                      uint32_t options, const char* catenated)
{
    if (!Valid(handle, schemaNS, arrayName) || !catenated)
        return false;
    XmpPtr xmp = Object(handle);
    // An array form must be named; an unordered array when none is.
    uint32_t arrayOptions = options & XMP_PROP_ARRAY_FORM_MASK;
    if (arrayOptions == 0)
        arrayOptions = XMP_PROP_VALUE_IS_ARRAY;
    if (xmp_has_property(xmp, schemaNS, arrayName) && !xmp_delete_property(xmp, schemaNS, arrayName))
        return false;
    for (const std::string& item : SplitItems(catenated, '"', '"')) {
        if (!xmp_append_array_item(xmp, schemaNS, arrayName, arrayOptions, item.c_str(), 0))
            return false;
    }
    return true;
}

bool QanXSdkXMPDLL_ParseFromBuffer(uintptr_t handle, const char* buffer, uint32_t count, uint32_t)
{
    if (handle == 0 || !buffer)
        return false;
    // The packet replaces what the object held; a packet that does not parse
    // leaves it as it was.
    XmpPtr fresh = xmp_new(buffer, count);
    if (!fresh)
        return false;
    auto* holder = reinterpret_cast<Holder*>(handle);
    xmp_free(holder->meta);
    holder->meta = fresh;
    return true;
}

bool QanXSdkXMPDLL_SerializeToBuffer(uintptr_t handle, char* buffer, uint32_t* length, uint32_t options,
                                     uint32_t padding, const char* newline, const char* indent, int32_t baseIndent)
{
    Text text;
    if (handle == 0 || !length || !text.Get() ||
        !xmp_serialize_and_format(Object(handle), text.Get(), options, padding, newline ? newline : "\n",
                                  indent ? indent : " ", baseIndent))
        return false;
    // A packet is bytes: it may fill the buffer without a terminating NUL.
    const std::string packet = text.Value();
    const uint32_t capacity = *length;
    if (packet.size() >= UINT32_MAX)
        return false;
    *length = static_cast<uint32_t>(packet.size());
    if (!buffer || packet.size() > capacity)
        return false;
    std::memcpy(buffer, packet.data(), packet.size());
    if (packet.size() < capacity)
        buffer[packet.size()] = '\0';
    return true;
}

bool QanXSdkXMPDLL_RegisterNamespace(uintptr_t, const char* namespaceURI, const char* suggestedPrefix,
                                     char* prefix, uint32_t* length)
{
    Text registered;
    if (!namespaceURI || !suggestedPrefix || !registered.Get() ||
        !xmp_register_namespace(namespaceURI, suggestedPrefix, registered.Get()))
        return false;
    return Deliver(registered.Value(), prefix, length);
}

bool QanXSdkXMPDLL_GetNamespacePrefix(uintptr_t, const char* namespaceURI, char* prefix, uint32_t* length)
{
    Text text;
    if (!namespaceURI || !text.Get() || !xmp_namespace_prefix(namespaceURI, text.Get()))
        return false;
    return Deliver(text.Value(), prefix, length);
}

bool QanXSdkXMPDLL_GetNamespaceURI(uintptr_t, const char* prefix, char* namespaceURI, uint32_t* length)
{
    Text text;
    if (!prefix || !text.Get() || !xmp_prefix_namespace_uri(prefix, text.Get()))
        return false;
    return Deliver(text.Value(), namespaceURI, length);
}

} // extern "C"

void* QanXSdkXMPDLLFunction(const char* name)
{
    struct Entry {
        const char* name;
        void* function;
    };
    static const Entry kEntries[] = {
        {"QanXSdkXMPDLL_Initialize", reinterpret_cast<void*>(&QanXSdkXMPDLL_Initialize)},
        {"QanXSdkXMPDLL_Terminate", reinterpret_cast<void*>(&QanXSdkXMPDLL_Terminate)},
        {"QanXSdkXMPDLL_CreateHandle", reinterpret_cast<void*>(&QanXSdkXMPDLL_CreateHandle)},
        {"QanXSdkXMPDLL_CloseHandle", reinterpret_cast<void*>(&QanXSdkXMPDLL_CloseHandle)},
        {"QanXSdkXMPDLL_GetProperty", reinterpret_cast<void*>(&QanXSdkXMPDLL_GetProperty)},
        {"QanXSdkXMPDLL_SetProperty", reinterpret_cast<void*>(&QanXSdkXMPDLL_SetProperty)},
        {"QanXSdkXMPDLL_DeleteProperty", reinterpret_cast<void*>(&QanXSdkXMPDLL_DeleteProperty)},
        {"QanXSdkXMPDLL_GetArrayItem", reinterpret_cast<void*>(&QanXSdkXMPDLL_GetArrayItem)},
        {"QanXSdkXMPDLL_SetArrayItem", reinterpret_cast<void*>(&QanXSdkXMPDLL_SetArrayItem)},
        {"QanXSdkXMPDLL_AppendArrayItem", reinterpret_cast<void*>(&QanXSdkXMPDLL_AppendArrayItem)},
        {"QanXSdkXMPDLL_DeleteArrayItem", reinterpret_cast<void*>(&QanXSdkXMPDLL_DeleteArrayItem)},
        {"QanXSdkXMPDLL_GetStructField", reinterpret_cast<void*>(&QanXSdkXMPDLL_GetStructField)},
        {"QanXSdkXMPDLL_SetStructField", reinterpret_cast<void*>(&QanXSdkXMPDLL_SetStructField)},
        {"QanXSdkXMPDLL_DeleteStructField", reinterpret_cast<void*>(&QanXSdkXMPDLL_DeleteStructField)},
        {"QanXSdkXMPDLL_CatenateArrayItems", reinterpret_cast<void*>(&QanXSdkXMPDLL_CatenateArrayItems)},
        {"QanXSdkXMPDLL_SeparateArrayItems", reinterpret_cast<void*>(&QanXSdkXMPDLL_SeparateArrayItems)},
        {"QanXSdkXMPDLL_ParseFromBuffer", reinterpret_cast<void*>(&QanXSdkXMPDLL_ParseFromBuffer)},
        {"QanXSdkXMPDLL_SerializeToBuffer", reinterpret_cast<void*>(&QanXSdkXMPDLL_SerializeToBuffer)},
        {"QanXSdkXMPDLL_RegisterNamespace", reinterpret_cast<void*>(&QanXSdkXMPDLL_RegisterNamespace)},
        {"QanXSdkXMPDLL_GetNamespacePrefix", reinterpret_cast<void*>(&QanXSdkXMPDLL_GetNamespacePrefix)},
        {"QanXSdkXMPDLL_GetNamespaceURI", reinterpret_cast<void*>(&QanXSdkXMPDLL_GetNamespaceURI)},
    };
    if (!name)
        return nullptr;
    for (const Entry& e : kEntries) {
        if (std::strcmp(e.name, name) == 0)
            return e.function;
    }
    return nullptr;
}
