#include "qanbasiclibs/qanz/drawing/QanZTextEncode.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> MakeSjisTable()
{
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        if ((b >= 0x40 && b <= 0x7E) || b == 0x80 || (b >= 0xA0 && b <= 0xDF))
            t[b] = QanZTextEncode::kTrail;
        else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))
            t[b] = QanZTextEncode::kLead | QanZTextEncode::kTrail;
    }
    return t;
}

constexpr std::array<uint8_t, 256> kSingleByteTable{};
constexpr std::array<uint8_t, 256> kSjisTable = MakeSjisTable();

} // namespace

const uint8_t* QanZTextEncode::GetByteClassTable() const
{
    return kSingleByteTable.data();
}

const uint8_t* QanZTextEncode_SJIS::GetByteClassTable() const
{
    return kSjisTable.data();
}

QanZTextEncode* QanZTextEncode::GetTextEncode(int32_t type)
{
    static QanZTextEncode singleByte;
    static QanZTextEncode_SJIS sjis;
    switch (type) {
    case 0:
    case 2:
        return &sjis;
    case 1:
        return &singleByte;
    default:
        return nullptr;
    }
}

int32_t QanZTextEncode::GetCharCount(const char* text, int32_t n) const
{
    if (!text)
        return 0;
    const uint8_t* cls = GetByteClassTable();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    int32_t count = 0;
    for (int32_t j = 0; j < n && p[j] != 0;) {
        ++count;
        if (!(cls[p[j]] & kLead)) {
            ++j;
            continue;
        }
        if (j + 1 < n) {
            j += (p[j + 1] != 0 && (cls[p[j + 1]] & kTrail)) ? 2 : 1;
            continue;
        }
        // A lead byte as the last of the n bytes: its character is cut when the
        // byte beyond the limit completes it. p[n] lies within the text here.
        if (p[n] != 0 && (cls[p[n]] & kTrail))
            --count;
        break;
    }
    return count;
}

int32_t QanZTextEncode::GetByteCount(const char* text, int32_t k) const
{
    if (!text)
        return 0;
    const uint8_t* cls = GetByteClassTable();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    int32_t bytes = 0;
    for (int32_t i = 0; i < k && p[bytes] != 0; ++i) {
        const bool pair = (cls[p[bytes]] & kLead) && p[bytes + 1] != 0 && (cls[p[bytes + 1]] & kTrail);
        bytes += pair ? 2 : 1;
    }
    return bytes;
}
