// Text form of a profile: the balance gains and the colour matrix as four lines
// naming outputs and inputs in the order R, G, B, then the curves of the first
// nonlinear set. Numbers are written and read in the C locale.
#include <charconv>
#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageCache.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

const char* const kKeys[4] = {"Balance R:G:B=", "MatrixR R:G:B=", "MatrixG R:G:B=", "MatrixB R:G:B="};

// "%12f": six decimals, right-aligned in twelve characters.
std::string Fixed12(double v)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, 6);
    std::string s(buffer, r.ptr);
    if (s.size() < 12)
        s.insert(0, 12 - s.size(), ' ');
    return s;
}

std::string Line(const char* key, double a, double b, double c)
{
    return std::string(key) + Fixed12(a) + ", " + Fixed12(b) + ", " + Fixed12(c) + "\r\n";
}

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

// "%lf%*[ \t,]%lf%*[ \t,]%lf": three numbers separated by runs of blanks, tabs
// and commas.
bool ReadThree(const char* p, double out[3])
{
    const char* end = p + std::strlen(p);
    for (int32_t k = 0; k < 3; ++k) {
        if (k > 0) {
            if (!IsSeparator(*p))
                return false;
            while (IsSeparator(*p))
                ++p;
        } else {
            while (*p == ' ' || *p == '\t')
                ++p;
        }
        const char* start = p;
        if (*p == '+')
            ++p;
        const auto r = std::from_chars(p, end, out[k]);
        if (r.ec != std::errc() || (start != p && *p == '-'))
            return false;
        p = r.ptr;
    }
    return true;
}

} // namespace

int16_t QanZColorProfile::Dump(QanZStorage* storage) const
{
    if (!storage)
        return -1;
    const QanZMatrix3& m = m_Matrix;
    const std::string text = Line(kKeys[0], m_Balance[2], m_Balance[1], m_Balance[0]) +
                             Line(kKeys[1], m.E(8), m.E(5), m.E(2)) + Line(kKeys[2], m.E(7), m.E(4), m.E(1)) +
                             Line(kKeys[3], m.E(6), m.E(3), m.E(0));
    storage->WriteString(text.c_str());
    return m_NonlinearPre.WriteText(storage);
}

int16_t QanZColorProfile::Parse(QanZStorageMemBrowse* text)
{
    if (!text)
        return -1;
    double values[4][3] = {};
    bool seen[4] = {false, false, false, false};
    {
        // The reader hands the storage back right after the last line it read.
        QanZStorageStrIO reader(text, 4, false);
        QanZString line;
        while (!(seen[0] && seen[1] && seen[2] && seen[3]) && reader.GetString(line)) {
            int32_t key = -1, length = 0;
            for (int32_t k = 0; k < 4 && key < 0; ++k)
                if (QanZString::StrNICmpPrefix(line.GetText(), kKeys[k], &length) == 0)
                    key = k;
            if (key < 0 || !ReadThree(line.GetText() + length, values[key]))
                break;
            seen[key] = true;
        }
    }
    if (!(seen[0] && seen[1] && seen[2] && seen[3]))
        return -1;
    QanZColorNonlinear curves = m_NonlinearPre;
    const int16_t result = curves.ReadText(text);
    if (result != 0)
        return result;
    m_Balance[2] = values[0][0];
    m_Balance[1] = values[0][1];
    m_Balance[0] = values[0][2];
    // Line "MatrixX R:G:B=" holds inputs R, G, B of output X.
    for (int32_t out = 0; out < 3; ++out) {
        const int32_t c = 2 - out; // output R, G, B is column 2, 1, 0 of storage
        m_Matrix.E(6 + c) = values[1 + out][0];
        m_Matrix.E(3 + c) = values[1 + out][1];
        m_Matrix.E(c) = values[1 + out][2];
    }
    m_NonlinearPre.CnvB = curves.CnvB;
    m_NonlinearPre.CnvG = curves.CnvG;
    m_NonlinearPre.CnvR = curves.CnvR;
    m_bNonlinearPre = m_NonlinearPre.CnvB.GetCount() > 1 || m_NonlinearPre.CnvG.GetCount() > 1 ||
                      m_NonlinearPre.CnvR.GetCount() > 1;
    UpdateBalanceMatrix();
    ClearConvertCache();
    return 0;
}
