#pragma once
// Builds tags and metadata models in memory for the field, display and dump
// tests, and reads exiftool's numeric values of a file.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/support/ToolOracle.h"

namespace exiftest {

// A tag with the value bytes as given (native order); any type, any count.
template <class T>
QanZTiffExifTag Raw(uint16_t id, int32_t type, const std::vector<T>& values)
{
    QanZTiffExifTag tag;
    tag.tagId = id;
    tag.type = type;
    tag.count = static_cast<uint32_t>(values.size());
    if (!values.empty()) {
        uint8_t* p = tag.value.Alloc(static_cast<int32_t>(values.size() * sizeof(T)), true);
        std::memcpy(p, values.data(), values.size() * sizeof(T));
    }
    return tag;
}

inline QanZTiffExifTag Byte(uint16_t id, std::vector<uint8_t> v)
{
    return Raw(id, QanZTiffExifTypeDefine::kTypeBYTE, v);
}
inline QanZTiffExifTag Undefined(uint16_t id, std::vector<uint8_t> v)
{
    return Raw(id, QanZTiffExifTypeDefine::kTypeUNDEFINED, v);
}
inline QanZTiffExifTag Short(uint16_t id, std::vector<uint16_t> v)
{
    return Raw(id, QanZTiffExifTypeDefine::kTypeSHORT, v);
}
inline QanZTiffExifTag Long(uint16_t id, std::vector<uint32_t> v)
{
    return Raw(id, QanZTiffExifTypeDefine::kTypeLONG, v);
}
inline QanZTiffExifTag Rational(uint16_t id, std::vector<QanZTiffExifRational> v)
{
    return Raw(id, QanZTiffExifTypeDefine::kTypeRATIONAL, v);
}
inline QanZTiffExifTag SRational(uint16_t id, std::vector<QanZTiffExifSrational> v)
{
    return Raw(id, QanZTiffExifTypeDefine::kTypeSRATIONAL, v);
}
inline QanZTiffExifTag Ascii(uint16_t id, const char* text)
{
    QanZTiffExifTag tag;
    tag.SetASCII(id, text);
    return tag;
}

// One empty IFD in each list (main, Exif, Interoperability, sub-IFD, GPS).
inline void AddEmptyIFDs(QanZTiffExif& model)
{
    QanZTiffExifIFD empty;
    model.InsertIFD(empty, -1);
    model.InsertExifIFD(empty, -1);
    model.InsertInteroperabilityIFD(empty, -1);
    model.InsertSubIFD(empty, -1);
    model.InsertGPSIFD(empty, -1);
}

inline std::string Text(const QanZString& s)
{
    return s.GetText() ? s.GetText() : "";
}

// exiftool's numeric values (-n) of the named tags of a file, "-" for a tag
// that is not there.
inline std::map<std::string, std::string> ExiftoolValues(const std::string& file,
                                                         const std::vector<std::string>& tags)
{
    std::string command = "exiftool -n -T -f";
    for (const std::string& tag : tags)
        command += " -" + tag;
    const std::string out = testsupport::RunTool(command + " " + testsupport::ShellQuote(file)).output;
    std::map<std::string, std::string> values;
    std::istringstream in(out.substr(0, out.find('\n')));
    std::string field;
    for (const std::string& tag : tags) {
        if (!std::getline(in, field, '\t'))
            field = "-";
        values[tag] = field;
    }
    return values;
}

} // namespace exiftest
