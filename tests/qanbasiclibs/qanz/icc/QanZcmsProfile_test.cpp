// ICC profiles: the data holder's read, the tag-table checks on Open (in 64
// bits, so hostile counts and sizes cannot wrap round), lookups, elements and
// descriptions, and every sample profile read, re-written and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileWriter.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qanbasiclibs/qanz/icc/IccBuilder.h"
#include "tests/support/TestData.h"

using namespace icctest;

namespace {

QanZcmsProfileData DataOf(const std::vector<uint8_t>& bytes)
{
    return QanZcmsProfileData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

int16_t OpenBytes(QanZcmsProfile& p, const std::vector<uint8_t>& bytes)
{
    const QanZcmsProfileData data = DataOf(bytes);
    p.SetData(&data);
    return p.Open(0);
}

std::vector<uint8_t> TwoTags()
{
    return Profile({{QanZcmsSig("wtpt"), XYZTag(62289, 65536, 71372)}, {QanZcmsSig("cprt"), Tag("text", {'h', 'i', 0, 0})}});
}

} // namespace

TEST(QanZcmsProfileData, ReadFromBoundsAndPosition)
{
    std::vector<uint8_t> four = {0, 0, 0, 4};
    EXPECT_FALSE(DataOf(four).GetBytes(nullptr));

    struct Case {
        uint32_t sizeField;
        size_t available;
        bool ok;
        uint32_t held;
    } cases[] = {{0x80000000u, 200, false, 0}, {300, 200, false, 0}, {0, 200, false, 0}, {150, 200, true, 150}, {200, 200, true, 200}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.available + 1000, 0x55);
        Set32(bytes, 1000, c.sizeField);
        QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(c.available + 1000));
        storage.Seek(1000, QanZStorage::kSeekBegin);
        QanZcmsProfileData data;
        EXPECT_EQ(data.ReadFrom(&storage), c.ok) << c.sizeField;
        EXPECT_EQ(storage.GetPos(), 1000) << c.sizeField;
        uint32_t held = 0;
        data.GetBytes(&held);
        EXPECT_EQ(held, c.ok ? c.held : held) << c.sizeField;
        if (!c.ok) {
            EXPECT_TRUE(data.HasData());
        }
    }
    QanZcmsProfileData none;
    std::unique_ptr<QanZcmsProfileData> clone(none.Clone());
    EXPECT_FALSE(clone->HasData());
}

TEST(QanZcmsProfile, TableChecks)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int16_t result;
    };
    std::vector<Case> cases;
    cases.push_back({"139 bytes", std::vector<uint8_t>(139, 0), -1});
    std::vector<uint8_t> b140(140, 0);
    Set32(b140, 0, 140);
    cases.push_back({"140, count 0", b140, -1});
    Set32(b140, 128, 1);
    cases.push_back({"140, count 1", b140, -1});

    std::vector<uint8_t> good = TwoTags();
    cases.push_back({"good", good, 0});
    std::vector<uint8_t> inTable = good;
    Set32(inTable, 132 + 4, 140);
    cases.push_back({"data inside the table", inTable, -1});
    std::vector<uint8_t> beyond = good;
    Set32(beyond, 132 + 8, static_cast<uint32_t>(good.size()));
    cases.push_back({"data beyond the end", beyond, -1});
    std::vector<uint8_t> wraps = good;
    Set32(wraps, 132 + 8, 0xFFFFFFF0u);
    cases.push_back({"offset + size wraps", wraps, -1});
    std::vector<uint8_t> zeroAtEnd = good;
    Set32(zeroAtEnd, 132 + 4, 132 + 24);
    Set32(zeroAtEnd, 132 + 8, 0);
    cases.push_back({"size 0 at the table end", zeroAtEnd, 0});
    // 132 + 12 × 0x15555555 is 0x100000000 + 0x84: it wraps in 32 bits.
    std::vector<uint8_t> hugeCount = good;
    Set32(hugeCount, 128, 0x15555555u);
    cases.push_back({"count whose table end wraps", hugeCount, -1});

    for (const Case& c : cases) {
        QanZcmsProfile p;
        EXPECT_EQ(OpenBytes(p, c.bytes), c.result) << c.name;
        EXPECT_EQ(p.IsOpen(), c.result == 0) << c.name;
    }
}

TEST(QanZcmsProfile, OpenCloseAndLookups)
{
    QanZcmsProfile p;
    const QanZcmsProfileData data = DataOf(TwoTags());
    ASSERT_EQ(p.SetData(&data), 0);
    EXPECT_EQ(p.Open(1), -1);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(p.GetTagSignature(0), 0u);
    ASSERT_EQ(p.Open(0), 0);
    EXPECT_EQ(p.Open(0), -1);
    EXPECT_TRUE(p.IsOpen());
    EXPECT_EQ(p.SetData(&data), -1);
    EXPECT_EQ(p.GetTagCount(), 2u);
    EXPECT_EQ(p.GetTagSignature(2), 0u);
    EXPECT_TRUE(p.CopyTagDataAt(-1, nullptr).empty());
    uint32_t size = 0;
    EXPECT_EQ(p.CopyTagData(QanZcmsSig("cprt"), &size).size(), 12u);
    EXPECT_EQ(size, 12u);
    QanZString text;
    EXPECT_TRUE(p.GetTagText(QanZcmsSig("cprt"), text));
    EXPECT_STREQ(text.GetText(), "hi");
    EXPECT_FALSE(p.GetTagText(QanZcmsSig("wtpt"), text));
    QanZcmsProfile::ElementHolder e;
    ASSERT_EQ(p.GetElementAt(0, e), 0);
    EXPECT_NEAR(static_cast<QanZcmsProfile::QanZcmsElementXYZ*>(e.Get())->GetZ(), 1.08905, 1e-5);
    const QanZcmsProfileHead* head = p.GetHeader();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->GetColorSpace(), QanZcmsSig("RGB "));
    EXPECT_EQ(QanZcmsProfile::GetExpectedTagType(QanZcmsSig("cprt")), static_cast<int32_t>(QanZcmsSig("text")));
    EXPECT_EQ(QanZcmsProfile::GetExpectedTagType(QanZcmsSig("A2B0")), -1);

    ASSERT_EQ(p.Close(), 0);
    EXPECT_EQ(p.Close(), -1);
    EXPECT_FALSE(p.HasTag(QanZcmsSig("cprt")));
    EXPECT_EQ(p.GetHeader(), nullptr);
    ASSERT_EQ(p.Open(0), 0);
    EXPECT_EQ(p.GetTagSignature(1), QanZcmsSig("cprt"));

    // Duplicate signatures: the first wins.
    std::vector<uint8_t> dup = Profile({{QanZcmsSig("cprt"), Tag("text", {'a', 0, 0, 0})},
                                        {QanZcmsSig("cprt"), Tag("text", {'b', 0, 0, 0})}});
    QanZcmsProfile d;
    ASSERT_EQ(OpenBytes(d, dup), 0);
    EXPECT_EQ(d.FindTag(QanZcmsSig("cprt")), 0);
    EXPECT_TRUE(d.GetTagText(QanZcmsSig("cprt"), text));
    EXPECT_STREQ(text.GetText(), "a");
}

TEST(QanZcmsProfile, DescriptionFromDescOrMluc)
{
    auto mluc = [](std::vector<std::pair<const char*, const char16_t*>> records) {
        std::vector<uint8_t> b = Tag("mluc");
        Put32(b, static_cast<uint32_t>(records.size()));
        Put32(b, 12);
        size_t at = 16 + 12 * records.size();
        std::vector<uint8_t> strings;
        for (auto& r : records) {
            const std::u16string s = r.second;
            b.push_back(static_cast<uint8_t>(r.first[0]));
            b.push_back(static_cast<uint8_t>(r.first[1]));
            Put16(b, ('U' << 8) | 'S');
            Put32(b, static_cast<uint32_t>(2 * s.size()));
            Put32(b, static_cast<uint32_t>(at + strings.size()));
            for (char16_t c : s)
                Put16(strings, c);
        }
        b.insert(b.end(), strings.begin(), strings.end());
        return b;
    };
    QanZcmsProfile both;
    ASSERT_EQ(OpenBytes(both, Profile({{QanZcmsSig("desc"), mluc({{"de", u"Farbe"}, {"en", u"Colour"}})}})), 0);
    EXPECT_STREQ(both.GetDescription().GetText(), "Colour");
    QanZcmsProfile german;
    ASSERT_EQ(OpenBytes(german, Profile({{QanZcmsSig("desc"), mluc({{"de", u"Größe"}})}})), 0);
    EXPECT_STREQ(german.GetDescription().GetText(), "Größe");
    QanZcmsProfile closed;
    EXPECT_STREQ(closed.GetDescription().GetText(), "");
}

// Every sample profile parses, its tags become elements where a class exists,
// and the writer re-writes it: tag bytes, links and header are kept.
TEST(QanZcmsProfile, SampleProfilesRewriteTagByTag)
{
    QAN_REQUIRE_SAMPLE(folder, "icc");
    int profiles = 0, typed = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(entry.path());
        QanZcmsProfile p;
        const int16_t opened = OpenBytes(p, bytes);
        if (name == "bad.icc" || name == "toosmall.icc") {
            EXPECT_EQ(opened, -1) << name;
            continue;
        }
        ASSERT_EQ(opened, 0) << name;
        ++profiles;

        QanZcmsProfileWriter w;
        ASSERT_EQ(w.Open(1), 0);
        ASSERT_EQ(w.SetHeader(*p.GetHeader()), 0);
        for (uint32_t k = 0; k < p.GetTagCount(); ++k) {
            const QanZcmsValueTagShare* entry = p.GetTagEntryConst(k);
            // A tag whose data another tag already holds becomes a link.
            bool linked = false;
            for (uint32_t j = 0; j < k && !linked; ++j) {
                const QanZcmsValueTagShare* other = p.GetTagEntryConst(j);
                if (other->GetOffset() == entry->GetOffset() && other->GetSize() == entry->GetSize())
                    linked = w.AddLink(entry->GetSignature(), other->GetSignature());
            }
            if (linked)
                continue;
            QanZcmsProfile::ElementHolder e;
            if (p.GetElementAt(static_cast<int32_t>(k), e) == 0 && e->GetSize() == entry->GetSize()) {
                ++typed;
                ASSERT_TRUE(w.AddTag(entry->GetSignature(), e.Get())) << name;
            } else {
                const std::vector<uint8_t> raw = p.CopyTagDataAt(static_cast<int32_t>(k), nullptr);
                QanZcmsProfile::QanZcmsElement plain(raw.data(), static_cast<uint32_t>(raw.size()));
                ASSERT_TRUE(w.AddTag(entry->GetSignature(), &plain)) << name;
            }
        }
        QanZStorageMemoryWrite out;
        ASSERT_TRUE(w.WriteTo(&out)) << name;
        std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());

        QanZcmsProfile back;
        ASSERT_EQ(OpenBytes(back, written), 0) << name;
        ASSERT_EQ(back.GetTagCount(), p.GetTagCount()) << name;
        EXPECT_EQ(back.GetHeader()->GetProfileSize(), written.size());
        EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.begin() + 128, written.begin() + 4)) << name;
        for (uint32_t k = 0; k < p.GetTagCount(); ++k) {
            EXPECT_EQ(back.GetTagSignature(k), p.GetTagSignature(k)) << name;
            EXPECT_EQ(back.CopyTagDataAt(static_cast<int32_t>(k), nullptr), p.CopyTagDataAt(static_cast<int32_t>(k), nullptr))
                << name << " tag " << k;
        }
        // Profiles laid out as the writer does come back byte for byte.
        if (bytes.size() % 4 == 0 && written.size() == bytes.size()) {
            EXPECT_EQ(written, bytes) << name;
        }
    }
    EXPECT_GE(profiles, 18);
    EXPECT_GT(typed, 100);
}
