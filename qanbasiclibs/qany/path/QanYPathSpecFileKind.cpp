#include "qanbasiclibs/qany/path/QanYPathSpecFileKind.h"

#include <cstring>
#include <iterator>

#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

namespace {

using Kind = QanZPathSpecTypeDefine;

struct ExtensionEntry {
    const char* extension;
    int32_t id;
    bool listed; // handed out by QanYPathSpecGetExtensionsOfKind
};

// Searched from the top; the first equal extension gives the id. The order is
// also the order of the lists of extensions per kind.
constexpr ExtensionEntry kExtensions[] = {
    {".tif", Kind::kFileKindTiff, true},
    {".tiff", Kind::kFileKindTiff, true},
    {".jpg", Kind::kFileKindJpeg, true},
    {".jpeg", Kind::kFileKindJpeg, true},
    {".jpe", Kind::kFileKindJpeg, true},
    {".thm", Kind::kFileKindThumbnail, true},
    {".raw", Kind::kFileKindRaw, true},
    {".morvalexraw", Kind::kFileKindEngineRaw, true},
    {".bay", Kind::kFileKindEngineRaw, true},
    {".by2", Kind::kFileKindEngineRaw, true},
    {".dng", Kind::kFileKindDng, true},
    {".psd", Kind::kFileKindPhotoshop, true},
    {".orf", Kind::kFileKindOlympusOrf, true},
    {".vxr", Kind::kFileKindVxr, true},
    {".nef", Kind::kFileKindNikonNef, true},
    {".nrw", Kind::kFileKindNikonNrw, true},
    {".mrw", Kind::kFileKindMinoltaMrw, true},
    {".raf", Kind::kFileKindFujiRaf, true},
    {".crw", Kind::kFileKindCanonCrw, true},
    {".dcr", Kind::kFileKindKodakDcr, true},
    {".kdc", Kind::kFileKindKodakKdc, true},
    {".mef", Kind::kFileKindMamiyaMef, true},
    {".prv", Kind::kFileKindMamiyaPrv, true},
    {".erf", Kind::kFileKindEpsonErf, true},
    {".cr2", Kind::kFileKindCanonCr2, true},
    // Develop-parameter and preset files are recognised but not offered for opening.
    {".rvd", Kind::kFileKindDevelopParam, false},
    {".rvt", Kind::kFileKindPresetRvt, false},
    {".rvj", Kind::kFileKindPresetRvj, false},
    {".rvo", Kind::kFileKindPresetRvo, false},
    {".rvi", Kind::kFileKindPresetRvi, false},
    {".sr2", Kind::kFileKindSonySr2, true},
    {".arw", Kind::kFileKindSonyArw, true},
    {".x3f", Kind::kFileKindSigmaX3f, true},
    {".mos", Kind::kFileKindLeafMos, true},
    {".rw2", Kind::kFileKindPanasonicRw2, true},
    {".rwl", Kind::kFileKindLeicaRwl, true},
    {".srw", Kind::kFileKindSamsungSrw, true},
    {".pgm", Kind::kFileKindPgm, true},
    {".fff", Kind::kFileKindHasselbladFff, true},
    {".3fr", Kind::kFileKindHasselblad3fr, true},
    {".ori", Kind::kFileKindOlympusOri, true},
    {".kvf", Kind::kFileKindPresetIndex, true},
    {".kv6", Kind::kFileKindPresetIndex, true},
    {".arq", Kind::kFileKindSonyArq, true},
    {".cr3", Kind::kFileKindCanonCr3, true},
};

// Ids folded to a base kind other than themselves.
struct FoldEntry {
    int32_t id;
    int32_t base;
};

constexpr FoldEntry kFolds[] = {
    {100, 100}, {200, 100}, {210, 100}, {220, 100}, {230, 100}, {240, 100}, {250, 100},
    {260, 100}, {270, 100}, {280, 100}, {300, 100}, {348, 100}, {400, 100},
    {101, 101}, {201, 101}, {211, 101}, {221, 101}, {231, 101}, {241, 101}, {251, 101},
    {261, 101}, {271, 101}, {281, 101}, {301, 101}, {349, 101}, {401, 101}, {610, 101},
    {102, 102},
    {110, 110}, {262, 110}, {292, 110},
    {111, 111},
    {120, 120}, {121, 120},
    {150, 150},
};

// RAW kinds and the grey map: each is its own base kind.
constexpr int32_t kSelfKinds[] = {202, 204, 205, 212, 213, 222, 232, 242, 252, 272, 273, 282, 283,
                                  302, 313, 314, 322, 332, 333, 340, 341, 352, 360, 370, 384, 600};

struct NameEntry {
    int32_t id;
    const char* name;
};

// Asked before folding.
constexpr NameEntry kExtendedNames[] = {
    {Kind::kFileKindCanonRawTiff, "Canon Raw Tiff Image"},
    {Kind::kFileKindPanasonicRaw, "Panasonic Raw Image"},
    {Kind::kFileKindPhaseOneRawTiff, "PhaseOne Raw Tiff Image"},
};

// Names of base kinds.
constexpr NameEntry kBaseNames[] = {
    {100, "Tiff Image"},
    {101, "Jpeg Image"},
    {102, "Thumbnail Image"},
    {120, "Digital Negative"},
    {150, "Photoshop Document"},
    {202, "Canon Raw Image"},
    {204, "Canon Raw Image Vol.2"},
    {205, "Canon Raw Image Vol.3"},
    {212, "Nikon Raw Image"},
    {213, "Nikon Coolpix Raw Image"},
    {222, "Olympus Raw Image"},
    {232, "Minolta Raw Image"},
    {242, "Torvex Raw Image"},
    {252, "Fuji Raw Image"},
    {272, "Kodak Raw Image"},
    {273, "Kodak Raw Image"},
    {282, "Mamiya Raw Image"},
    {283, "Mamiya Raw(PRV) Image"},
    {302, "Epson Raw Image"},
    {313, "Panasonic Raw Image"},
    {314, "Leica Raw Image"},
    {322, "Sony Raw Image"},
    {332, "Sony Raw Image Vol.2"},
    {333, "Sony Pixel Shift Multi Shooting Raw Image"},
    {340, "Hasselblad Raw Image"},
    {341, "Hasselblad Raw Image"},
    {360, "Sigma Raw Image"},
    {370, "Leaf Raw Image"},
    {384, "SAMSUNG Raw Image"},
};

const char* NameOf(const NameEntry* table, size_t count, int32_t id)
{
    for (size_t i = 0; i < count; ++i) {
        if (table[i].id == id)
            return table[i].name;
    }
    return nullptr;
}

} // namespace

QanYPathSpecFileKind::QanYPathSpecFileKind() : m_Extension(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet)
{
    m_Extension.SetCodePage(GetCodePage());
}

QanYPathSpecFileKind::QanYPathSpecFileKind(const char* extension) : QanYPathSpecFileKind()
{
    SetString(extension);
}

QanYPathSpecFileKind::QanYPathSpecFileKind(const QanYPathSpecFileKind& other)
    : QanYPathSpecBasicFunctions(), QanYPathSpecUnicode(), m_Extension(other.m_Extension), m_KindId(other.m_KindId)
{
}

const QanZString& QanYPathSpecFileKind::Assign(const QanYPathSpecFileKind& other)
{
    if (&other != this) {
        m_Extension = other.m_Extension;
        m_KindId = other.m_KindId;
    }
    return m_Extension;
}

bool QanYPathSpecFileKind::IsEqual(const QanYPathSpecFileKind& other) const
{
    const QanZString a(m_Extension);
    const QanZString b(other.m_Extension);
    return QanYPathSpecCompareNoCase(a.GetText(), b.GetText()) == 0;
}

bool QanYPathSpecFileKind::IsNotEqual(const QanYPathSpecFileKind& other) const
{
    return !IsEqual(other);
}

QanZString QanYPathSpecFileKind::GetString(int32_t maxLen) const
{
    const int32_t codePage = GetCodePage();
    QanZString result(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    result.SetCodePage(codePage);
    QanYPathSpecNativeSet(result, GetTextCopy().GetText());
    if (maxLen >= 0)
        return result.Left(QanYPathSpecCutLength(result.GetText(), maxLen, codePage));
    return result;
}

int16_t QanYPathSpecFileKind::SetExtension(const char* text)
{
    return SetString(text);
}

int16_t QanYPathSpecFileKind::GetText(QanZString& out) const
{
    out = m_Extension;
    return 0;
}

int16_t QanYPathSpecFileKind::SetString(const char* text)
{
    if (!text)
        m_Extension.Empty();
    else
        m_Extension = text;
    m_Extension.SetCodePage(GetCodePage());
    m_KindId = -1;
    return 0;
}

QanZString QanYPathSpecFileKind::GetTextCopy() const
{
    return QanZString(m_Extension);
}

int16_t QanYPathSpecFileKind::Clear()
{
    return SetString(nullptr);
}

void QanYPathSpecFileKind::MakeUpper()
{
    m_Extension.MakeUpper();
}

void QanYPathSpecFileKind::MakeLower()
{
    m_Extension.MakeLower();
}

int32_t QanYPathSpecFileKind::GetFileKind() const
{
    const QanZString extension = GetTextCopy();
    if (extension.IsEmpty())
        return QanZPathSpecTypeDefine::kFileKindNone;
    for (const ExtensionEntry& entry : kExtensions) {
        if (QanYPathSpecCompareNoCase(extension.GetText(), entry.extension) == 0)
            return entry.id;
    }
    return QanZPathSpecTypeDefine::kFileKindUnknown;
}

int16_t QanYPathSpecFileKind::SetFileKindId(int32_t id)
{
    m_KindId = id;
    return 0;
}

int32_t QanYPathSpecFileKind::GetFileKindId() const
{
    return m_KindId;
}

int32_t QanYPathSpecNormalizeFileKind(int32_t id)
{
    for (const FoldEntry& entry : kFolds) {
        if (entry.id == id)
            return entry.base;
    }
    for (int32_t self : kSelfKinds) {
        if (self == id)
            return id;
    }
    return -1;
}

QanZString QanYPathSpecFileKindName(int32_t id)
{
    const char* name = NameOf(kExtendedNames, std::size(kExtendedNames), id);
    if (!name)
        name = NameOf(kBaseNames, std::size(kBaseNames), QanYPathSpecNormalizeFileKind(id));
    return QanZString(name ? name : "Unknown", INT32_MAX, QanZString::kCodePageDefault);
}

int16_t QanYPathSpecGetExtensionsOfKind(QanZListTemplate<QanYPathSpecFileKind>& list, int32_t id)
{
    list.DelAll();
    for (const ExtensionEntry& entry : kExtensions) {
        if (entry.id != id || !entry.listed)
            continue;
        if (!list.AddTail(QanYPathSpecFileKind(entry.extension))) {
            list.DelAll();
            return -1;
        }
    }
    return list.GetCount() > 0 ? 0 : -1;
}
