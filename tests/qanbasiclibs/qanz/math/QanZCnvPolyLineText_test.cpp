#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

QanZCnvPolyLine Curve(std::initializer_list<_QANZVECTOR2> pts)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(pts.begin(), static_cast<int32_t>(pts.size()), false), 0);
    return c;
}

TEST(QanZCnvPolyLineText, TextBlockAndDumpFormats)
{
    const QanZCnvPolyLine c = Curve({{0, 0}, {1, 1}});
    EXPECT_STREQ(c.MakeTextBlock().GetText(), "QanZCnvPolyLine=\t2\r\n0.000000\t0.000000\r\n1.000000\t1.000000\r\n");
    EXPECT_STREQ(c.MakeTextBlock("Tone").GetText(), "Tone\t2\r\n0.000000\t0.000000\r\n1.000000\t1.000000\r\n");
    EXPECT_STREQ(c.ToString("Tone").GetText(), "Tone=\n\t 0)\t0.000000\t0.000000\n\t 1)\t1.000000\t1.000000\n");
    EXPECT_STREQ(QanZCnvPolyLine().ToString().GetText(), "QanZCnvPolyLine=\n");
    // Numbers as the C library's "%f" prints them in the C locale.
    const double values[] = {-0.5, 1234.5678905, 1e-7, 2.0000005, -3.14159265358979, 1e15 / 3, 0.0000005};
    for (double v : values) {
        const QanZCnvPolyLine c1 = Curve({{v, -v}, {v + 1, v}});
        char expected[256];
        std::snprintf(expected, sizeof(expected), "QanZCnvPolyLine=\t2\r\n%f\t%f\r\n%f\t%f\r\n", v, -v, v + 1, v);
        EXPECT_STREQ(c1.MakeTextBlock().GetText(), expected) << v;
    }
}

TEST(QanZCnvPolyLineText, RoundTripKeepsSixDecimals)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    QanZCnvPolyLine c;
    std::vector<_QANZVECTOR2> pts;
    for (int i = 0; i < 40; ++i)
        pts.push_back({i * 0.37, u(rng)});
    ASSERT_EQ(c.SetPoints(pts.data(), 40, false), 0);
    QanZCnvPolyLine back;
    ASSERT_EQ(back.ReadTextBlock(c.MakeTextBlock().GetText()), 0);
    ASSERT_EQ(back.GetCount(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_NEAR(back.GetPoints()[i].x, pts[i].x, 5e-7);
        EXPECT_NEAR(back.GetPoints()[i].y, pts[i].y, 5e-7);
    }
    // A block of another label reads back with that label.
    ASSERT_EQ(back.ReadTextBlock(c.MakeTextBlock("Red").GetText(), "red"), 0);
    EXPECT_EQ(back.GetCount(), 40);
}

TEST(QanZCnvPolyLineText, ReaderCases)
{
    struct Case {
        const char* name;
        const char* text;
        int16_t status;
        int32_t count;
    };
    const Case cases[] = {
        {"any case, blanks, separators", "qanzcnvpolyline=  3\r\n0,0\r\n\r\n0.5 0.25\r\n1\t1\r\n", 0, 3},
        {"descending x comes back sorted", "QanZCnvPolyLine=\t2\n1\t1\n0\t0\n", 0, 2},
        {"lines after the block ignored", "QanZCnvPolyLine=\t2\n0\t0\n1\t1\nrubbish\n", 0, 2},
        {"count 1 empties", "QanZCnvPolyLine=\t1\n0\t0\n", 0, 0},
        {"count 0 empties", "QanZCnvPolyLine=\t0\n", 0, 0},
        {"count 40000", "QanZCnvPolyLine=\t40000\n0\t0\n", -1, 3},
        {"semicolon", "QanZCnvPolyLine=\t2\n0;0\n1;1\n", -1, 3},
        {"wrong label", "Curve=\t2\n0\t0\n1\t1\n", -1, 3},
        {"no count", "QanZCnvPolyLine=\tx\n", -1, 3},
        {"too few lines", "QanZCnvPolyLine=\t3\n0\t0\n1\t1\n", -1, 3},
        {"empty", "", -1, 3},
    };
    for (const Case& k : cases) {
        QanZCnvPolyLine c = Curve({{0, 9}, {1, 9}, {2, 9}});
        EXPECT_EQ(c.ReadTextBlock(k.text), k.status) << k.name;
        EXPECT_EQ(c.GetCount(), k.count) << k.name;
    }
    QanZCnvPolyLine sorted;
    ASSERT_EQ(sorted.ReadTextBlock("QanZCnvPolyLine=\t2\n1\t1\n0\t0.5\n"), 0);
    EXPECT_EQ(sorted.GetPoints()[0].x, 0.0);
    EXPECT_EQ(sorted.GetPoints()[0].y, 0.5);
}

// The curves every round trip goes through.
struct CurveCase {
    const char* name;
    std::vector<_QANZVECTOR2> points;
};

std::vector<CurveCase> CurveTable()
{
    std::vector<CurveCase> table = {
        {"identity", {{0, 0}, {1, 1}}},
        {"negative and large", {{-1000.25, 3.5}, {-0.125, -7}, {2e6, 1e-3}}},
        {"fine fractions", {{0.1, 0.2}, {0.3333333333333333, 0.7071067811865476}, {0.9, 1e-9}}},
    };
    CurveCase many{"more points than live inline", {}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 300; ++i)
        many.points.push_back({i / 299.0, u(rng)});
    table.push_back(many);
    return table;
}

// Rounds as "%lf" of the text block does.
double SixDecimals(double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", v);
    return std::strtod(text, nullptr);
}

// A storage that takes limit bytes and then refuses, as a full disk does.
class FailingStorage : public QanZStorageMemoryWrite {
public:
    explicit FailingStorage(int32_t limit) : m_Limit(limit) {}
    int16_t Write(const void* data, int32_t* count) override
    {
        const int32_t room = m_Limit - GetSize();
        if (*count > room) {
            int32_t part = room;
            QanZStorageMemoryWrite::Write(data, &part);
            *count = part;
            return -10615;
        }
        return QanZStorageMemoryWrite::Write(data, count);
    }
    int32_t m_Limit;
};

std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(QanZCnvPolyLineText, StorageAndIniRoundTrips)
{
    for (const CurveCase& k : CurveTable()) {
        QanZCnvPolyLine c;
        ASSERT_EQ(c.SetPoints(k.points.data(), static_cast<int32_t>(k.points.size()), false), 0) << k.name;

        // Text block through a storage, six decimals kept; a second curve behind
        // the first reads back after it.
        QanZStorageMemoryWrite storage;
        ASSERT_EQ(c.WriteText(&storage), 0) << k.name;
        ASSERT_EQ(c.WriteText(&storage, "Next="), 0) << k.name;
        const std::string block = c.MakeTextBlock().GetText();
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(storage.GetBuffer()), block.size()), block) << k.name;
        storage.Seek(0, QanZStorage::kSeekBegin);
        QanZCnvPolyLine text;
        QanZCnvPolyLine next;
        ASSERT_EQ(text.ReadText(&storage), 0) << k.name;
        ASSERT_EQ(next.ReadText(&storage, "next="), 0) << k.name;
        ASSERT_EQ(text.GetCount(), c.GetCount()) << k.name;
        ASSERT_EQ(next.GetCount(), c.GetCount()) << k.name;
        for (int32_t i = 0; i < c.GetCount(); ++i) {
            EXPECT_EQ(text.GetPoints()[i].x, SixDecimals(k.points[i].x)) << k.name << " " << i;
            EXPECT_EQ(text.GetPoints()[i].y, SixDecimals(k.points[i].y)) << k.name << " " << i;
            EXPECT_EQ(next.GetPoints()[i].x, text.GetPoints()[i].x) << k.name << " " << i;
        }

        // INI form through a written and reread document: 15 significant digits.
        QanZIniFileIO document;
        ASSERT_EQ(c.WriteIni(&document, "Curves", "Count", "Points"), 0) << k.name;
        QanZStorageMemoryWrite iniText;
        ASSERT_EQ(document.Write(&iniText, false), 0) << k.name;
        iniText.Seek(0, QanZStorage::kSeekBegin);
        QanZIniFileIO reread;
        ASSERT_EQ(reread.Read(&iniText), 0) << k.name;
        QanZCnvPolyLine ini;
        ASSERT_EQ(ini.ReadIni(&reread, "curves", "Count", "Points"), 0) << k.name;
        ASSERT_EQ(ini.GetCount(), c.GetCount()) << k.name;
        for (int32_t i = 0; i < c.GetCount(); ++i) {
            EXPECT_NEAR(ini.GetPoints()[i].x, k.points[i].x, std::abs(k.points[i].x) * 1e-14) << k.name << " " << i;
            EXPECT_NEAR(ini.GetPoints()[i].y, k.points[i].y, std::abs(k.points[i].y) * 1e-14) << k.name << " " << i;
        }
    }
}

TEST(QanZCnvPolyLineText, TextFile)
{
    const QanZCnvPolyLine c = Curve({{0, 0}, {0.5, 0.25}, {1, 1}});
    const std::string path = TempPath("curve_text");
    ASSERT_EQ(c.WriteTextFile(path.c_str(), "Tone"), 0);
    EXPECT_EQ(FileText(path), c.MakeTextBlock("Tone").GetText());
    const QanZString name(path.c_str());
    QanZStorageFile file(&name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    QanZCnvPolyLine back;
    ASSERT_EQ(back.ReadText(&file, "Tone"), 0);
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(back, c));
    file.Close();
    std::remove(path.c_str());
}

TEST(QanZCnvPolyLineText, WritersReportFailures)
{
    const QanZCnvPolyLine c = Curve({{0, 0}, {0.5, 0.25}, {1, 1}});
    const int32_t length = c.MakeTextBlock().GetLength();

    FailingStorage full(length - 3);
    EXPECT_EQ(c.WriteText(&full), -10615);
    FailingStorage exact(length);
    EXPECT_EQ(c.WriteText(&exact), 0);

    // A fixed-size memory view takes what fits and comes short.
    std::vector<char> small(10);
    QanZStorageMemory view(small.data(), static_cast<int32_t>(small.size()));
    EXPECT_NE(c.WriteText(&view), 0);
    // A read-only view takes nothing.
    QanZStorageMemBrowse readOnly(small.data(), static_cast<uint32_t>(small.size()));
    EXPECT_EQ(c.WriteText(&readOnly), QanZStorage::kErrNotSupported);
    EXPECT_EQ(c.WriteText(nullptr), -1);

    // A file that cannot be made, and a folder in the file's place.
    const std::string missing = TempPath("no_such_folder") + "/curve.txt";
    EXPECT_NE(c.WriteTextFile(missing.c_str(), nullptr), 0);
    EXPECT_NE(c.WriteTextFile("/", nullptr), 0);
    EXPECT_EQ(c.WriteTextFile(nullptr, nullptr), -1);
}

TEST(QanZCnvPolyLineText, IniWriterKeepsCountAndPointsTogether)
{
    const QanZCnvPolyLine c = Curve({{0, 0}, {1, 1}});
    QanZIniFileIOSection section;
    ASSERT_EQ(c.WriteIni(&section, "Count", "Points"), 0);
    QanZString value;
    ASSERT_EQ(section.FindKey("Count", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "2");
    ASSERT_EQ(section.FindKey("Points", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "0,0,1,1");

    // A points key that cannot be stored: the error comes back and the count
    // keeps its old value, or stays absent.
    const QanZCnvPolyLine three = Curve({{0, 0}, {0.5, 0.5}, {1, 1}});
    EXPECT_EQ(three.WriteIni(&section, "Count", "Bad=Key"), -1);
    ASSERT_EQ(section.FindKey("Count", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "2");
    EXPECT_EQ(three.WriteIni(&section, "Other", "Bad=Key"), -1);
    EXPECT_NE(section.FindKey("Other", nullptr, nullptr), 0);
    EXPECT_EQ(section.GetCount(), 2);
    // A refused count key stores nothing.
    EXPECT_EQ(three.WriteIni(&section, "[Count", "More"), -1);
    EXPECT_NE(section.FindKey("More", nullptr, nullptr), 0);

    QanZIniFileIO document;
    EXPECT_EQ(c.WriteIni(static_cast<QanZIniFileIO*>(nullptr), "S", "C", "P"), -1);
    EXPECT_EQ(c.WriteIni(&document, nullptr, "C", "P"), -1);
    ASSERT_EQ(c.WriteIni(&document, "New", "C", "P"), 0);
    EXPECT_NE(document.GetSection("New", nullptr, false, true), nullptr);
}

TEST(QanZCnvPolyLineText, IniReaderCases)
{
    struct Case {
        const char* name;
        const char* count;
        const char* points;
        int16_t status;
        int32_t points_after;
    };
    const Case cases[] = {
        {"two points", "2", "0,0,1,1", 0, 2},
        {"descending x", "3", "1,1,0.5,0.25,0,0", 0, 3},
        {"count 1 refused by SetPoints", "1", "0,0", -1, 3},
        {"count 0", "0", "", -1, 3},
        {"negative count", "-4", "0,0", -1, 3},
        {"too few values", "3", "0,0,1,1", -1, 3},
        {"count missing", nullptr, "0,0,1,1", -1, 3},
        {"points missing", "2", nullptr, -1, 3},
    };
    for (const Case& k : cases) {
        QanZIniFileIOSection section;
        if (k.count) {
            ASSERT_EQ(section.SetValue("C", k.count, -1, true, QanZIniFileIOSection::kCodePageNone), 0) << k.name;
        }
        if (k.points) {
            ASSERT_EQ(section.SetValue("P", k.points, -1, true, QanZIniFileIOSection::kCodePageNone), 0) << k.name;
        }
        QanZCnvPolyLine c = Curve({{0, 9}, {1, 9}, {2, 9}});
        EXPECT_EQ(c.ReadIni(&section, "C", "P"), k.status) << k.name;
        ASSERT_EQ(c.GetCount(), k.points_after) << k.name;
        if (k.status == 0) {
            for (int32_t i = 1; i < c.GetCount(); ++i)
                EXPECT_LT(c.GetPoints()[i - 1].x, c.GetPoints()[i].x) << k.name;
        } else {
            EXPECT_EQ(c.GetPoints()[0].y, 9.0) << k.name;
        }
    }
    QanZIniFileIO document;
    QanZCnvPolyLine c;
    EXPECT_EQ(c.ReadIni(&document, "Absent", "C", "P"), -1);
    EXPECT_EQ(c.ReadIni(&document, nullptr, "C", "P"), -1);
}

TEST(QanZCnvPolyLineText, StorageReaderFailures)
{
    struct Case {
        const char* name;
        const char* text;
        int16_t status;
    };
    const Case cases[] = {
        {"lines end inside the block", "QanZCnvPolyLine=\t3\r\n0\t0\r\n", -1},
        {"semicolon", "QanZCnvPolyLine=\t2\r\n0;0\r\n1;1\r\n", -1},
        {"empty storage", "", -1},
        {"count 1 empties", "QanZCnvPolyLine=\t1\r\n", 0},
    };
    for (const Case& k : cases) {
        QanZStorageMemBrowse storage(k.text, static_cast<uint32_t>(std::strlen(k.text)));
        QanZCnvPolyLine c = Curve({{0, 9}, {1, 9}, {2, 9}});
        EXPECT_EQ(c.ReadText(&storage), k.status) << k.name;
        EXPECT_EQ(c.GetCount(), k.status == 0 ? 0 : 3) << k.name;
    }
    QanZCnvPolyLine c;
    EXPECT_EQ(c.ReadText(nullptr), -1);
}

} // namespace
