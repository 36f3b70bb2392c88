// The profile writer's layout and modes, the built-in sRGB and Adobe RGB
// profiles, and the recognition of profiles as one of them.
#include <gtest/gtest.h>

#include <memory>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileWriter.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qanbasiclibs/qanz/icc/IccBuilder.h"

using namespace icctest;
using P = QanZcmsProfile;

namespace {

std::vector<uint8_t> Written(QanZcmsProfileWriter& w)
{
    QanZStorageMemoryWrite out;
    if (!w.WriteTo(&out))
        return {};
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

// A writer copying a built-in profile's tags, with one XYZ tag replaced.
std::vector<uint8_t> BuiltInWith(QanZcmsProfileWriter& builtIn, uint32_t signature, const P::QanZcmsElement* replacement)
{
    QanZcmsProfileWriter w;
    w.Open(1);
    w.SetHeader(*builtIn.GetHeader());
    for (uint32_t k = 0; k < builtIn.GetTagCount(); ++k) {
        const uint32_t sig = builtIn.GetTagSignature(k);
        P::ElementHolder e;
        if (sig == signature)
            w.AddTag(sig, replacement);
        else if (builtIn.GetElementAt(static_cast<int32_t>(k), e) == 0)
            w.AddTag(sig, e.Get());
    }
    return Written(w);
}

bool OpenBytes(QanZcmsProfile& p, const std::vector<uint8_t>& bytes)
{
    const QanZcmsProfileData data(bytes.data(), static_cast<int32_t>(bytes.size()));
    p.SetData(&data);
    return p.Open(0) == 0;
}

} // namespace

TEST(QanZcmsProfileWriter, ModesAndLayout)
{
    P::QanZcmsElementXYZ xyz;
    QanZcmsProfileWriter reader;
    ASSERT_EQ(reader.Open(0), 0);
    EXPECT_EQ(reader.SetHeader(QanZcmsProfileHead()), -1);
    EXPECT_FALSE(reader.AddTag(QanZcmsSig("wtpt"), &xyz));
    EXPECT_FALSE(reader.SetTag(QanZcmsSig("wtpt"), &xyz));
    EXPECT_FALSE(reader.AddLink(QanZcmsSig("bkpt"), QanZcmsSig("wtpt")));

    QanZcmsProfileWriter w;
    ASSERT_EQ(w.Open(1), 0);
    ASSERT_EQ(w.SetHeader(QanZcmsProfileHead()), 0);
    EXPECT_EQ(Written(w).size(), 132u);

    // A 13-byte element takes a 16-byte slot; its record says 13.
    P::QanZcmsElement thirteen(std::vector<uint8_t>{'a', 'b', 'c', 'd', 0, 0, 0, 0, 1, 2, 3, 4, 5}.data(), 13);
    ASSERT_TRUE(w.AddTag(QanZcmsSig("zzzz"), &thirteen));
    ASSERT_TRUE(w.AddTag(QanZcmsSig("wtpt"), &xyz));
    ASSERT_TRUE(w.AddTag(QanZcmsSig("wtpt"), &xyz));
    EXPECT_EQ(w.GetTagCount(), 3u);
    EXPECT_FALSE(w.AddLink(QanZcmsSig("bkpt"), QanZcmsSig("none")));
    EXPECT_FALSE(w.AddLink(QanZcmsSig("wtpt"), QanZcmsSig("zzzz")));
    ASSERT_TRUE(w.AddLink(QanZcmsSig("bkpt"), QanZcmsSig("wtpt")));
    const std::vector<uint8_t> bytes = Written(w);
    ASSERT_EQ(bytes.size(), 132u + 48 + 16 + 20 + 20);
    EXPECT_EQ(QanZEndianBig::GetBE32(&bytes[0]), bytes.size());
    EXPECT_EQ(QanZEndianBig::GetBE32(&bytes[132 + 4]), 180u);
    EXPECT_EQ(QanZEndianBig::GetBE32(&bytes[132 + 8]), 13u);
    EXPECT_EQ(QanZEndianBig::GetBE32(&bytes[144 + 4]), 196u);
    EXPECT_EQ(bytes[180 + 13], 0);
    // The link carries the first 'wtpt' tag's place.
    EXPECT_EQ(QanZEndianBig::GetBE32(&bytes[168 + 4]), 196u);
    EXPECT_EQ(QanZEndianBig::GetBE32(&bytes[168 + 8]), 20u);

    // SetTag replaces the first of two equal signatures.
    P::QanZcmsElementXYZ other;
    other.SetX(0.5);
    ASSERT_TRUE(w.SetTag(QanZcmsSig("wtpt"), &other));
    P::ElementHolder e;
    ASSERT_EQ(w.GetElementAt(1, e), 0);
    EXPECT_EQ(static_cast<P::QanZcmsElementXYZ*>(e.Get())->GetX(), 0.5);

    // Closing keeps header and tags; reopened for reading it answers lookups.
    ASSERT_EQ(w.Close(), 0);
    ASSERT_EQ(w.Open(0), 0);
    EXPECT_EQ(w.GetTagCount(), 4u);
    EXPECT_NE(w.GetTagData(3), nullptr);
    EXPECT_FALSE(w.AddTag(QanZcmsSig("lumi"), &xyz));

    // A clone is a plain profile, closed.
    std::unique_ptr<QanZcmsProfile> clone(w.Clone());
    EXPECT_FALSE(clone->IsOpen());
    EXPECT_EQ(clone->Open(1), -1);
}

TEST(QanZcmsProfileWriter, SetTagOnALinkWritesItsOwnData)
{
    QanZcmsProfileWriter w;
    ASSERT_EQ(w.Open(1), 0);
    ASSERT_EQ(w.SetHeader(QanZcmsProfileHead()), 0);
    P::QanZcmsElementCurve curve;
    curve.SetGamma(2.2);
    ASSERT_TRUE(w.AddTag(QanZcmsSig("rTRC"), &curve));
    ASSERT_TRUE(w.AddLink(QanZcmsSig("gTRC"), QanZcmsSig("rTRC")));
    P::QanZcmsElementCurve own;
    own.SetGamma(1.8);
    ASSERT_TRUE(w.SetTag(QanZcmsSig("gTRC"), &own));
    QanZcmsProfile back;
    ASSERT_TRUE(OpenBytes(back, Written(w)));
    P::ElementHolder e;
    ASSERT_EQ(back.GetElement(QanZcmsSig("gTRC"), e), 0);
    EXPECT_NEAR(static_cast<P::QanZcmsElementCurve*>(e.Get())->GetGamma(), 1.8, 0.004);
    ASSERT_EQ(back.GetElement(QanZcmsSig("rTRC"), e), 0);
    EXPECT_NEAR(static_cast<P::QanZcmsElementCurve*>(e.Get())->GetGamma(), 2.2, 0.004);
}

TEST(QanZcmsProfileWriter, BuiltInSRGB)
{
    struct Entry {
        uint32_t i;
        uint16_t v;
    } entries[] = {{0, 0}, {1, 5}, {10, 50}, {40, 198}, {41, 203}, {100, 634}, {512, 14057}, {1000, 62233}, {1023, 65535}};
    for (const Entry& e : entries)
        EXPECT_EQ(QanZcmsProfileSRGB::CurveEntry(e.i), e.v) << e.i;

    QanZcmsProfileSRGB unbuilt;
    EXPECT_EQ(unbuilt.Open(0), -1);

    QanZcmsProfileSRGB s;
    ASSERT_TRUE(s.BuildSRGB());
    const std::vector<uint8_t> bytes = Written(s);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(s.Close(), 0);
    EXPECT_EQ(s.Open(1), -1);
    ASSERT_EQ(s.Open(0), 0);

    QanZcmsProfile p;
    ASSERT_TRUE(OpenBytes(p, bytes));
    ASSERT_EQ(p.GetTagCount(), 17u);
    const QanZcmsValueTagShare* r = p.GetTagEntryConst(14);
    for (uint32_t k : {15u, 16u}) {
        EXPECT_EQ(p.GetTagEntryConst(k)->GetOffset(), r->GetOffset());
        EXPECT_EQ(p.GetTagEntryConst(k)->GetSize(), r->GetSize());
    }
    EXPECT_EQ(r->GetSize(), 12u + 2048);
    EXPECT_STREQ(p.GetDescription().GetText(), "sRGB IEC61966-2.1");
    EXPECT_EQ(p.GetHeader()->GetModel(), QanZcmsSig("sRGB"));
    EXPECT_EQ(p.GetHeader()->GetIlluminant().GetRawX(), 63190);
    EXPECT_TRUE(p.IsSRGB());
    EXPECT_FALSE(p.IsAdobeRGB(true));
    // 15 data blocks: the profile size is the table plus the padded tags.
    uint64_t data = 0;
    for (uint32_t k = 0; k < 15; ++k)
        data += (p.GetTagSize(k) + 3) / 4 * 4;
    EXPECT_EQ(bytes.size(), 132 + 12 * 17 + data);
}

TEST(QanZcmsProfileWriter, RecognitionTolerances)
{
    QanZcmsProfileSRGB s;
    ASSERT_TRUE(s.BuildSRGB());
    struct Case {
        double lumiY;
        bool srgb;
    } cases[] = {{80.05, true}, {80.1, false}};
    for (const Case& c : cases) {
        P::QanZcmsElementXYZ lumi;
        lumi.SetXYZ(QanZcmsXYZValue(76.036469, c.lumiY, 87.124619));
        QanZcmsProfile p;
        ASSERT_TRUE(OpenBytes(p, BuiltInWith(s, QanZcmsSig("lumi"), &lumi)));
        EXPECT_EQ(p.IsSRGB(), c.srgb) << c.lumiY;
    }
    P::QanZcmsElementCurve gamma;
    gamma.SetGamma(2.2);
    QanZcmsProfile g;
    ASSERT_TRUE(OpenBytes(g, BuiltInWith(s, QanZcmsSig("rTRC"), &gamma)));
    EXPECT_FALSE(g.IsSRGB());

    QanZcmsProfileAdobeRGB a;
    ASSERT_TRUE(a.BuildAdobeRGB());
    QanZcmsProfile ap;
    ASSERT_TRUE(OpenBytes(ap, Written(a)));
    EXPECT_TRUE(ap.IsAdobeRGB(true));
    EXPECT_FALSE(ap.IsAdobeRGB(false));
    EXPECT_FALSE(ap.IsSRGB());
    EXPECT_STREQ(ap.GetDescription().GetText(), "Adobe RGB (1998)");
    QanZcmsProfile closed;
    EXPECT_FALSE(closed.IsSRGB());
}

TEST(QanZcmsProfileWriter, MonitorProfileFromValues)
{
    QanZcmsProfileWriter w;
    ASSERT_EQ(w.Open(1), 0);
    QanZcmsProfileHead head;
    QanZcmsProfileWriter::InitMonitorHeader(head);
    ASSERT_EQ(w.SetHeader(head), 0);
    ASSERT_TRUE(w.SetWhitePoint(0.9642, 1.0, 0.8249));
    ASSERT_TRUE(w.SetRedColorant(0.4361, 0.2225, 0.0139));
    ASSERT_TRUE(w.SetGreenColorant(0.3851, 0.7169, 0.0971));
    ASSERT_TRUE(w.SetBlueColorant(0.1431, 0.0606, 0.7141));
    ASSERT_TRUE(w.SetRedGamma(2.2));
    ASSERT_TRUE(w.SetGreenGamma(2.2));
    ASSERT_TRUE(w.SetBlueGamma(2.2));
    ASSERT_TRUE(w.SetDescription(QanZString("Monitor")));
    QanZcmsProfile p;
    ASSERT_TRUE(OpenBytes(p, Written(w)));
    EXPECT_EQ(p.GetTagCount(), 8u);
    EXPECT_STREQ(p.GetDescription().GetText(), "Monitor");
    EXPECT_EQ(p.GetHeader()->GetDeviceClass(), QanZcmsSig("mntr"));
    EXPECT_EQ(p.GetHeader()->GetIlluminant().GetRawZ(), 54061);
}
