#pragma once
// Crafted ICC profiles and tags for the ICC tests: a header, a tag table and tag
// data laid out as given (offsets may be forced to build broken tables).
#include <cstdint>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/icc/QanZcmsValue.h"

namespace icctest {

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}

inline void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

inline void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// A tag's bytes: the type, 4 reserved bytes, then body.
inline std::vector<uint8_t> Tag(const char (&type)[5], const std::vector<uint8_t>& body = {})
{
    std::vector<uint8_t> b;
    Put32(b, QanZcmsSig(type));
    Put32(b, 0);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

struct TagSpec {
    uint32_t signature;
    std::vector<uint8_t> data;
};

// Header ('RGB ' to 'XYZ ', version 2.1), table, then the tags' data one after
// another, each on a multiple of 4; the size field is the total.
inline std::vector<uint8_t> Profile(const std::vector<TagSpec>& tags)
{
    std::vector<uint8_t> b(128, 0);
    Set32(b, 8, 0x02100000);
    Set32(b, 12, QanZcmsSig("mntr"));
    Set32(b, 16, QanZcmsSig("RGB "));
    Set32(b, 20, QanZcmsSig("XYZ "));
    Set32(b, 36, QanZcmsSig("acsp"));
    Put32(b, static_cast<uint32_t>(tags.size()));
    size_t at = 132 + 12 * tags.size();
    std::vector<uint8_t> data;
    for (const TagSpec& t : tags) {
        Put32(b, t.signature);
        Put32(b, static_cast<uint32_t>(at + data.size()));
        Put32(b, static_cast<uint32_t>(t.data.size()));
        data.insert(data.end(), t.data.begin(), t.data.end());
        while (data.size() % 4)
            data.push_back(0);
    }
    b.insert(b.end(), data.begin(), data.end());
    Set32(b, 0, static_cast<uint32_t>(b.size()));
    return b;
}

inline std::vector<uint8_t> XYZTag(int32_t x, int32_t y, int32_t z)
{
    std::vector<uint8_t> body;
    Put32(body, static_cast<uint32_t>(x));
    Put32(body, static_cast<uint32_t>(y));
    Put32(body, static_cast<uint32_t>(z));
    return Tag("XYZ ", body);
}

} // namespace icctest
