// The profile writer, the built-in sRGB and Adobe RGB profiles, and the
// recognition of a profile as one of the two.
#include "qanbasiclibs/qanz/icc/QanZcmsProfileWriter.h"

#include <cmath>
#include <new>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr uint32_t kVersion2_1 = 0x02100000;
// D50 as raw s15Fixed16 words.
constexpr int32_t kD50[3] = {63190, 65536, 54061};
// Links are made only to existing tags, so chains are short; a bound keeps a
// corrupted chain from looping.
constexpr int kMaxLinkDepth = 64;

uint32_t Round4(uint64_t n) { return static_cast<uint32_t>((n + 3) / 4 * 4); }

} // namespace

QanZcmsProfileWriter::QanZcmsProfileWriter(const QanZcmsProfileWriter& other) : QanZcmsProfile(other), m_Tags(other.m_Tags) {}

int16_t QanZcmsProfileWriter::Parse(uint8_t) { return 0; }

uint32_t QanZcmsProfileWriter::GetTagSignature(uint32_t index) const
{
    return index < m_Tags.size() ? m_Tags[index].m_Record.GetSignature() : 0;
}

const uint8_t* QanZcmsProfileWriter::GetTagData(uint32_t index) const
{
    for (int depth = 0; depth < kMaxLinkDepth && index < m_Tags.size(); ++depth) {
        const TagAdd& tag = m_Tags[index];
        const uint32_t share = tag.m_Record.GetShareSignature();
        if (share == 0)
            return tag.m_Buffer.empty() ? nullptr : tag.m_Buffer.data();
        const int32_t target = FindTag(share);
        if (target < 0)
            return nullptr;
        index = static_cast<uint32_t>(target);
    }
    return nullptr;
}

uint32_t QanZcmsProfileWriter::GetTagSize(uint32_t index) const
{
    return index < m_Tags.size() ? m_Tags[index].m_Record.GetSize() : 0;
}

const QanZcmsValueTagShare* QanZcmsProfileWriter::GetTagEntryConst(uint32_t index) const
{
    return index < m_Tags.size() ? &m_Tags[index].m_Record : nullptr;
}

QanZcmsValueTagShare* QanZcmsProfileWriter::GetTagEntry(uint32_t index)
{
    return index < m_Tags.size() ? &m_Tags[index].m_Record : nullptr;
}

int16_t QanZcmsProfileWriter::SetHeader(const QanZcmsProfileHead& header)
{
    if (!IsWritable())
        return -1;
    auto* copy = new (std::nothrow) QanZcmsProfileHead(header);
    if (!copy)
        return -1;
    m_Header.Reset(copy);
    return 0;
}

bool QanZcmsProfileWriter::FillBuffer(TagAdd& tag, uint32_t signature, const QanZcmsElement* element)
{
    const uint32_t size = element->GetSize();
    try {
        tag.m_Buffer.assign(Round4(size), 0);
    } catch (const std::bad_alloc&) {
        tag.m_Buffer.clear();
        return false;
    }
    if (!element->CopyTo(tag.m_Buffer.data(), size)) {
        tag.m_Buffer.clear();
        return false;
    }
    tag.m_Record.SetSignature(signature);
    tag.m_Record.SetSize(size);
    return true;
}

bool QanZcmsProfileWriter::AddTag(uint32_t signature, const QanZcmsElement* element)
{
    if (!IsWritable() || !element || element->GetSize() == 0)
        return false;
    TagAdd tag;
    tag.m_Record.Init(signature);
    if (!FillBuffer(tag, signature, element))
        return false;
    try {
        m_Tags.push_back(std::move(tag));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool QanZcmsProfileWriter::SetTagAt(uint32_t index, uint32_t signature, const QanZcmsElement* element)
{
    if (!IsWritable() || !element || element->GetSize() == 0 || index >= m_Tags.size())
        return false;
    TagAdd& tag = m_Tags[index];
    QanZcmsValueTagShare record = tag.m_Record;
    if (!FillBuffer(tag, signature, element)) {
        tag.m_Record = record;
        return false;
    }
    // A linked tag that gets data of its own stops sharing, so that the data is
    // laid out and written.
    tag.m_Record.SetShareSignature(0);
    return true;
}

bool QanZcmsProfileWriter::SetTag(uint32_t signature, const QanZcmsElement* element)
{
    if (!IsWritable() || !element || element->GetSize() == 0)
        return false;
    const int32_t index = FindTag(signature);
    const bool ok = index >= 0 ? SetTagAt(static_cast<uint32_t>(index), signature, element) : AddTag(signature, element);
    if (ok)
        LayoutTags();
    return ok;
}

bool QanZcmsProfileWriter::AddLink(uint32_t signature, uint32_t sharedSignature)
{
    if (!IsWritable() || FindTag(signature) >= 0)
        return false;
    const int32_t shared = FindTag(sharedSignature);
    if (shared < 0)
        return false;
    TagAdd tag;
    tag.m_Record.Init(signature);
    tag.m_Record.SetShareSignature(sharedSignature);
    tag.m_Record.SetOffset(m_Tags[shared].m_Record.GetOffset());
    tag.m_Record.SetSize(m_Tags[shared].m_Record.GetSize());
    try {
        m_Tags.push_back(std::move(tag));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool QanZcmsProfileWriter::LayoutTags()
{
    if (!IsWritable() || !m_Header.Get())
        return false;
    uint64_t position = kTagTableOffset + uint64_t{QanZcmsValueTagShare::kEntrySize} * m_Tags.size();
    for (TagAdd& tag : m_Tags) {
        if (tag.m_Record.GetShareSignature() != 0)
            continue;
        tag.m_Record.SetOffset(static_cast<uint32_t>(position));
        position = Round4(position + tag.m_Record.GetSize());
    }
    // A profile's offsets and size are 32-bit words.
    if (position > UINT32_MAX)
        return false;
    for (TagAdd& tag : m_Tags) {
        uint32_t share = tag.m_Record.GetShareSignature();
        for (int depth = 0; share != 0 && depth < kMaxLinkDepth; ++depth) {
            const int32_t target = FindTag(share);
            if (target < 0)
                break;
            const QanZcmsValueTagShare& r = m_Tags[target].m_Record;
            if (r.GetShareSignature() == 0) {
                tag.m_Record.SetOffset(r.GetOffset());
                tag.m_Record.SetSize(r.GetSize());
                break;
            }
            share = r.GetShareSignature();
        }
    }
    QanZcmsProfileHead header(*m_Header.Get());
    header.SetProfileSize(static_cast<uint32_t>(position));
    return SetHeader(header) == 0;
}

bool QanZcmsProfileWriter::WriteTo(QanZStorage* storage)
{
    if (!storage || !LayoutTags())
        return false;
    if (storage->WriteBytes(m_Header->m_Bytes, QanZcmsProfileHead::kSize) != 0)
        return false;
    uint8_t count[4];
    QanZEndianBig::SetBE32(count, static_cast<uint32_t>(m_Tags.size()));
    if (storage->WriteBytes(count, 4) != 0)
        return false;
    for (const TagAdd& tag : m_Tags)
        if (storage->WriteBytes(tag.m_Record.m_Entry, QanZcmsValueTagShare::kEntrySize) != 0)
            return false;
    for (const TagAdd& tag : m_Tags) {
        if (tag.m_Record.GetShareSignature() != 0)
            continue;
        const uint32_t n = Round4(tag.m_Record.GetSize());
        if (n && storage->WriteBytes(tag.m_Buffer.data(), static_cast<int32_t>(n)) != 0)
            return false;
    }
    return storage->Flush() == 0;
}

bool QanZcmsProfileWriter::SetXYZTag(uint32_t signature, double x, double y, double z)
{
    if (!IsWritable())
        return false;
    QanZcmsElementXYZ element;
    element.SetXYZ(QanZcmsXYZValue(x, y, z));
    return SetTag(signature, &element);
}

bool QanZcmsProfileWriter::SetGammaTag(uint32_t signature, double gamma)
{
    if (!IsWritable())
        return false;
    QanZcmsElementCurve element;
    element.SetGamma(gamma);
    return SetTag(signature, &element);
}

bool QanZcmsProfileWriter::SetWhitePoint(double x, double y, double z) { return SetXYZTag(QanZcmsSig("wtpt"), x, y, z); }
bool QanZcmsProfileWriter::SetBlackPoint(double x, double y, double z) { return SetXYZTag(QanZcmsSig("bkpt"), x, y, z); }
bool QanZcmsProfileWriter::SetRedColorant(double x, double y, double z) { return SetXYZTag(QanZcmsSig("rXYZ"), x, y, z); }
bool QanZcmsProfileWriter::SetGreenColorant(double x, double y, double z) { return SetXYZTag(QanZcmsSig("gXYZ"), x, y, z); }
bool QanZcmsProfileWriter::SetBlueColorant(double x, double y, double z) { return SetXYZTag(QanZcmsSig("bXYZ"), x, y, z); }
bool QanZcmsProfileWriter::SetRedGamma(double gamma) { return SetGammaTag(QanZcmsSig("rTRC"), gamma); }
bool QanZcmsProfileWriter::SetGreenGamma(double gamma) { return SetGammaTag(QanZcmsSig("gTRC"), gamma); }
bool QanZcmsProfileWriter::SetBlueGamma(double gamma) { return SetGammaTag(QanZcmsSig("bTRC"), gamma); }

bool QanZcmsProfileWriter::SetDescription(const QanZString& text)
{
    if (!IsWritable())
        return false;
    QanZcmsElementTxtDesc element;
    element.SetAscii(text.GetText());
    return SetTag(QanZcmsSig("desc"), &element);
}

void QanZcmsProfileWriter::InitMonitorHeader(QanZcmsProfileHead& header, const QanZcmsXYZNumber* illuminant)
{
    header.SetVersion(kVersion2_1);
    header.SetDeviceClass(QanZcmsSig("mntr"));
    header.SetColorSpace(QanZcmsSig("RGB "));
    header.SetPcs(QanZcmsSig("XYZ "));
    header.SetDateTimeNow();
    header.SetPlatform(QanZcmsSig("MSFT"));
    header.SetManufacturer(QanZcmsSig("QAN "));
    header.SetRenderingIntent(0);
    QanZcmsXYZNumber d50;
    d50.SetRaw(kD50[0], kD50[1], kD50[2]);
    header.SetIlluminant(illuminant ? *illuminant : d50);
    header.SetCreator(QanZcmsSig("QAN "));
}

// --- Built-in profiles ----------------------------------------------------------------------------

namespace {

// Header fields shared by both built-ins.
QanZcmsProfileHead BuiltInHeader(uint32_t platform, uint32_t model)
{
    QanZcmsProfileHead header;
    header.SetVersion(kVersion2_1);
    header.SetDeviceClass(QanZcmsSig("mntr"));
    header.SetColorSpace(QanZcmsSig("RGB "));
    header.SetPcs(QanZcmsSig("XYZ "));
    header.SetDateTimeNow();
    header.SetPlatform(platform);
    header.SetManufacturer(QanZcmsSig("QAN "));
    header.SetModel(model);
    QanZcmsXYZNumber d50;
    d50.SetRaw(kD50[0], kD50[1], kD50[2]);
    header.SetIlluminant(d50);
    header.SetCreator(QanZcmsSig("QAN "));
    return header;
}

bool AddXYZ(QanZcmsProfileWriter& w, uint32_t sig, int32_t x, int32_t y, int32_t z)
{
    QanZcmsProfile::QanZcmsElementXYZ e;
    QanZcmsXYZNumber n;
    n.SetRaw(x, y, z);
    e.SetXYZ(n);
    return w.AddTag(sig, &e);
}

bool AddText(QanZcmsProfileWriter& w, uint32_t sig, const char* text)
{
    QanZcmsProfile::QanZcmsElementText e;
    e.SetText(text);
    return w.AddTag(sig, &e);
}

bool AddDesc(QanZcmsProfileWriter& w, uint32_t sig, const char* text, bool scriptCode)
{
    QanZcmsProfile::QanZcmsElementTxtDesc e;
    e.SetAscii(text);
    if (scriptCode)
        e.SetScriptCode(text);
    return w.AddTag(sig, &e);
}

int16_t BuiltInParse(bool built, uint8_t mode)
{
    if (mode == 0)
        return built ? 0 : -1;
    return built ? -1 : 0;
}

} // namespace

uint16_t QanZcmsProfileSRGB::CurveEntry(uint32_t i)
{
    const double x = static_cast<double>(i) / 1023.0;
    const double y = x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    return static_cast<uint16_t>((static_cast<int64_t>(y * 65535.0 * 10.0) + 5) / 10);
}

int16_t QanZcmsProfileSRGB::Parse(uint8_t mode) { return BuiltInParse(m_Built, mode); }

bool QanZcmsProfileSRGB::BuildSRGB()
{
    m_Built = false;
    if (Open(1) != 0)
        return false;
    if (SetHeader(BuiltInHeader(QanZcmsSig("MSFT"), QanZcmsSig("sRGB"))) != 0)
        return false;
    QanZcmsElementView view;
    view.SetIlluminantType(1);
    QanZcmsXYZNumber xyz;
    xyz.SetRaw(1287422, 1335086, 1101588);
    view.SetIlluminantXYZ(xyz);
    xyz.SetRaw(257484, 267019, 220318);
    view.SetSurroundXYZ(xyz);
    QanZcmsElementMeasurement meas;
    meas.SetObserver(1);
    meas.SetGeometry(0);
    meas.SetFlare(655);
    meas.SetIlluminant(2);
    QanZcmsElementSignature tech;
    tech.SetSignature(QanZcmsSig("CRT "));
    QanZcmsElementCurve curve;
    curve.SetCount(1024);
    for (uint32_t i = 0; i < 1024; ++i)
        curve.SetEntry(i, CurveEntry(i));
    const bool ok = AddText(*this, QanZcmsSig("cprt"), "Copyright QAN engine developers") &&
                    AddDesc(*this, QanZcmsSig("desc"), "sRGB IEC61966-2.1", true) &&
                    AddXYZ(*this, QanZcmsSig("wtpt"), 62289, 65536, 71372) &&
                    AddXYZ(*this, QanZcmsSig("bkpt"), 0, 0, 0) &&
                    AddXYZ(*this, QanZcmsSig("rXYZ"), 28578, 14581, 912) &&
                    AddXYZ(*this, QanZcmsSig("gXYZ"), 25241, 46981, 6362) &&
                    AddXYZ(*this, QanZcmsSig("bXYZ"), 9376, 3972, 46799) &&
                    AddDesc(*this, QanZcmsSig("dmnd"), "IEC http://www.iec.ch", true) &&
                    AddDesc(*this, QanZcmsSig("dmdd"), "IEC 61966-2.1 Default RGB colour space - sRGB", true) &&
                    AddDesc(*this, QanZcmsSig("vued"), "Reference Viewing Condition in IEC61966-2.1", true) &&
                    AddTag(QanZcmsSig("view"), &view) &&
                    AddXYZ(*this, QanZcmsSig("lumi"), 4983126, 5242880, 5709799) &&
                    AddTag(QanZcmsSig("meas"), &meas) && AddTag(QanZcmsSig("tech"), &tech) &&
                    AddTag(QanZcmsSig("rTRC"), &curve) && AddLink(QanZcmsSig("gTRC"), QanZcmsSig("rTRC")) &&
                    AddLink(QanZcmsSig("bTRC"), QanZcmsSig("rTRC"));
    m_Built = ok;
    return ok;
}

int16_t QanZcmsProfileAdobeRGB::Parse(uint8_t mode) { return BuiltInParse(m_Built, mode); }

bool QanZcmsProfileAdobeRGB::BuildAdobeRGB()
{
    m_Built = false;
    if (Open(1) != 0)
        return false;
    if (SetHeader(BuiltInHeader(QanZcmsSig("APPL"), 0)) != 0)
        return false;
    QanZcmsElementCurve curve;
    curve.SetCount(1);
    curve.SetEntry(0, 563);
    const bool ok = AddText(*this, QanZcmsSig("cprt"), "Copyright QAN engine developers") &&
                    AddDesc(*this, QanZcmsSig("desc"), "Adobe RGB (1998)", false) &&
                    AddXYZ(*this, QanZcmsSig("wtpt"), 62289, 65536, 71372) &&
                    AddXYZ(*this, QanZcmsSig("bkpt"), 0, 0, 0) && AddTag(QanZcmsSig("rTRC"), &curve) &&
                    AddTag(QanZcmsSig("gTRC"), &curve) && AddTag(QanZcmsSig("bTRC"), &curve) &&
                    AddXYZ(*this, QanZcmsSig("rXYZ"), 39960, 20389, 1276) &&
                    AddXYZ(*this, QanZcmsSig("gXYZ"), 13453, 41004, 3989) &&
                    AddXYZ(*this, QanZcmsSig("bXYZ"), 9777, 4143, 48796);
    m_Built = ok;
    return ok;
}

// --- Recognition ------------------------------------------------------------------------------------

namespace {

// Both profiles' elements of the tag, both of the type; false otherwise.
bool ElementPair(QanZcmsProfile& tested, QanZcmsProfile& reference, uint32_t signature, uint32_t type,
                 QanZcmsProfile::ElementHolder& mine, QanZcmsProfile::ElementHolder& theirs)
{
    if (!tested.IsOpen() || !reference.IsOpen())
        return false;
    if (tested.GetElement(signature, mine) != 0 || reference.GetElement(signature, theirs) != 0)
        return false;
    return mine->GetType() == type && theirs->GetType() == type;
}

} // namespace

bool QanZcmsProfile::CompareXYZTag(uint32_t signature, QanZcmsProfile& reference)
{
    ElementHolder mine;
    ElementHolder theirs;
    if (!ElementPair(*this, reference, signature, QanZcmsSig("XYZ "), mine, theirs))
        return false;
    const auto* a = static_cast<const QanZcmsElementXYZ*>(mine.Get());
    const auto* b = static_cast<const QanZcmsElementXYZ*>(theirs.Get());
    // An XYZ tag that was not taken (a wrong size) holds nothing: no match.
    if (a->GetSize() == 0 || b->GetSize() == 0)
        return false;
    return QanZMath::IsNearScaled(a->GetX(), b->GetX(), 0.001) && QanZMath::IsNearScaled(a->GetY(), b->GetY(), 0.001) &&
           QanZMath::IsNearScaled(a->GetZ(), b->GetZ(), 0.001);
}

bool QanZcmsProfile::CompareCurveTag(uint32_t signature, QanZcmsProfile& reference)
{
    ElementHolder mine;
    ElementHolder theirs;
    if (!ElementPair(*this, reference, signature, QanZcmsSig("curv"), mine, theirs))
        return false;
    const auto* a = static_cast<const QanZcmsElementCurve*>(mine.Get());
    const auto* b = static_cast<const QanZcmsElementCurve*>(theirs.Get());
    if (a->GetCount() != b->GetCount())
        return false;
    if (a->GetCount() == 1)
        return QanZMath::IsNearScaled(a->GetGamma(), b->GetGamma(), 0.01);
    return a->IsEqual(*b);
}

namespace {

bool MatchesBuiltIn(QanZcmsProfile& tested, QanZcmsProfile& builtIn, bool waiveLuminance)
{
    if (!tested.IsOpen())
        return false;
    const QanZcmsProfileHead* a = tested.GetHeader();
    const QanZcmsProfileHead* b = builtIn.GetHeader();
    if (!a || !b || a->GetColorSpace() != b->GetColorSpace() || a->GetPcs() != b->GetPcs())
        return false;
    for (const uint32_t sig : {QanZcmsSig("wtpt"), QanZcmsSig("rXYZ"), QanZcmsSig("gXYZ"), QanZcmsSig("bXYZ")})
        if (!tested.CompareXYZTag(sig, builtIn))
            return false;
    if (!tested.CompareXYZTag(QanZcmsSig("lumi"), builtIn) && !waiveLuminance)
        return false;
    for (const uint32_t sig : {QanZcmsSig("rTRC"), QanZcmsSig("gTRC"), QanZcmsSig("bTRC")})
        if (!tested.CompareCurveTag(sig, builtIn))
            return false;
    return true;
}

} // namespace

bool QanZcmsProfile::IsSRGB()
{
    QanZcmsProfileSRGB reference;
    if (!reference.BuildSRGB())
        return false;
    const bool result = MatchesBuiltIn(*this, reference, false);
    reference.Close();
    return result;
}

bool QanZcmsProfile::IsAdobeRGB(bool waiveLuminance)
{
    QanZcmsProfileAdobeRGB reference;
    if (!reference.BuildAdobeRGB())
        return false;
    const bool result = MatchesBuiltIn(*this, reference, waiveLuminance);
    reference.Close();
    return result;
}
