// 'mft1' and 'mft2' tag elements: table positions, entry reads and dumps.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"

using Lut = QanZcmsProfile::QanZcmsElementLut;

namespace {

// g^i × o in 64 bits, saturated: a sum of table sizes must never wrap.
uint64_t ClutSize(uint32_t inputs, uint32_t outputs, uint32_t grid)
{
    uint64_t n = outputs;
    for (uint32_t k = 0; k < inputs; ++k) {
        n *= grid;
        if (n > (uint64_t{1} << 40))
            return uint64_t{1} << 40;
    }
    return n;
}

void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& out, const char* format, ...)
{
    char buffer[64];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

} // namespace

Lut::QanZcmsElementLut(const uint8_t* bytes, uint32_t size, uint32_t minSize, uint32_t tableStart, uint32_t entryBytes)
    : m_TableStart(tableStart), m_EntryBytes(entryBytes)
{
    if (bytes && size >= minSize) {
        Hold(bytes, size);
        // Members of this class only: the variants' entry counts read fixed bytes.
        const uint32_t inputEntries = entryBytes == 1 ? 256 : Word16(48);
        m_InputTableSize = uint64_t{inputEntries} * Byte(8);
        m_ClutSize = ClutSize(Byte(8), Byte(9), Byte(10));
    }
}

uint32_t Lut::Entry(uint64_t k) const
{
    const uint64_t at = m_TableStart + k * m_EntryBytes;
    return m_EntryBytes == 1 ? Byte(at) : Word16(at);
}

uint32_t Lut::GetInputChannels() const { return Held() ? ReadInputChannels() : 0; }
uint32_t Lut::GetOutputChannels() const { return Held() ? ReadOutputChannels() : 0; }
uint32_t Lut::GetGridPoints() const { return Byte(10); }
uint32_t Lut::GetInputEntries() const { return Held() ? ReadInputEntries() : 0; }
uint32_t Lut::GetOutputEntries() const { return Held() ? ReadOutputEntries() : 0; }

double Lut::GetMatrix(uint32_t row, uint32_t column) const
{
    if (!Held() || row >= 3 || column >= 3)
        return 0.0;
    return QanZcmsValueS15Fixed16::ToDouble(static_cast<int32_t>(Word32(12 + 4 * (3 * row + column))));
}

void Lut::GetMatrix3x3(double m[9]) const
{
    for (uint32_t column = 0; column < 3; ++column)
        for (uint32_t row = 0; row < 3; ++row)
            m[3 * column + row] = GetMatrix(row, column);
}

uint32_t Lut::GetInputTable(uint32_t channel, uint32_t index) const
{
    if (!Held() || channel >= GetInputChannels() || index >= GetInputEntries())
        return 0;
    return Entry(uint64_t{channel} * GetInputEntries() + index);
}

uint64_t Lut::GetClutIndex(uint32_t a, uint32_t b, uint32_t c, uint32_t channel) const
{
    const uint64_t g = GetGridPoints();
    return m_InputTableSize + channel + uint64_t{GetOutputChannels()} * (c + g * (b + uint64_t{a} * g));
}

uint32_t Lut::GetClut(uint32_t a, uint32_t b, uint32_t c, uint32_t channel) const
{
    if (!Held())
        return 0;
    const uint32_t v = Entry(GetClutIndex(a, b, c, channel));
    return m_EntryBytes == 1 ? v * 256 : v;
}

uint32_t Lut::GetOutputTable(uint32_t channel, uint32_t index) const
{
    if (!Held() || channel >= GetOutputChannels() || index >= GetOutputEntries())
        return 0;
    return Entry(m_InputTableSize + m_ClutSize + uint64_t{channel} * GetOutputEntries() + index);
}

bool Lut::Dump(QanZString& text)
{
    text.Format("channels:i=%d o=%d\r\nentries :i=%d o=%d c=%d\r\n--- matrix ---\r\n%f %f %f\r\n%f %f %f\r\n%f %f %f\r\n",
                static_cast<int>(GetInputChannels()), static_cast<int>(GetOutputChannels()),
                static_cast<int>(GetInputEntries()), static_cast<int>(GetOutputEntries()),
                static_cast<int>(GetGridPoints()), GetMatrix(0, 0), GetMatrix(0, 1), GetMatrix(0, 2), GetMatrix(1, 0),
                GetMatrix(1, 1), GetMatrix(1, 2), GetMatrix(2, 0), GetMatrix(2, 1), GetMatrix(2, 2));
    QanZcmsElement::Dump(text);
    return true;
}

bool Lut::DumpTables(QanZString& text)
{
    const uint32_t inputs = GetInputChannels();
    const uint32_t outputs = GetOutputChannels();
    const uint32_t g = GetGridPoints();
    std::string out;
    try {
        out.reserve(static_cast<size_t>(GetInputEntries()) * (8 + 6 * size_t{inputs}) +
                    size_t{g} * g * (16 + g * (8 + 13 * size_t{outputs})) +
                    static_cast<size_t>(GetOutputEntries()) * (8 + 6 * size_t{outputs}) + 96);
        out += "--- Input Table ---";
        for (uint32_t k = 0; k < GetInputEntries(); ++k) {
            Appendf(out, "\r\n%5d :", static_cast<int>(k));
            for (uint32_t ch = 0; ch < inputs; ++ch)
                Appendf(out, " %5d", static_cast<int>(GetInputTable(ch, k)));
        }
        out += "\r\n--- CLUT:Color LookUp Table ---";
        for (uint32_t a = 0; a < g; ++a)
            for (uint32_t b = 0; b < g; ++b) {
                Appendf(out, "\r\n[%5d,%5d]", static_cast<int>(a), static_cast<int>(b));
                for (uint32_t c = 0; c < g; ++c) {
                    Appendf(out, "\r\n%5d :", static_cast<int>(c));
                    for (uint32_t ch = 0; ch < outputs; ++ch) {
                        const uint32_t v = GetClut(a, b, c, ch);
                        Appendf(out, " %5d[%04X]", static_cast<int>(v), v);
                    }
                }
            }
        out += "\r\n--- Output Table ---";
        for (uint32_t k = 0; k < GetOutputEntries(); ++k) {
            Appendf(out, "\r\n%5d :", static_cast<int>(k));
            for (uint32_t ch = 0; ch < outputs; ++ch)
                Appendf(out, " %5d", static_cast<int>(GetOutputTable(ch, k)));
        }
    } catch (const std::bad_alloc&) {
        return true;
    }
    text = out.c_str();
    return true;
}
