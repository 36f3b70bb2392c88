#include "qanbasiclibs/qany/system/QanYDriveTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <set>
#include <sstream>
#include <string>

#include "platform/Mounts.h"

namespace {

std::vector<platform::MountPoint> g_Mounts;
int g_Queries = 0;

bool FakeMounts(std::vector<platform::MountPoint>* out)
{
    ++g_Queries;
    *out = g_Mounts;
    return true;
}

class Describer : public QanYDriveTableDescriber {
public:
    int16_t Check(const char* root) override
    {
        m_Checked.push_back(root);
        return std::string(root) == m_Known ? 0 : 1;
    }
    int32_t GetKind() override { return m_Kind; }
    const char* GetText(int32_t) override { return "DISC0042"; }

    std::string m_Known;
    int32_t m_Kind = 1;
    std::vector<std::string> m_Checked;
};

class QanYDriveTableFake : public testing::Test {
protected:
    void SetUp() override
    {
        g_Queries = 0;
        g_Mounts = {{"/", platform::kMountFixed},           {"/proc", platform::kMountUnknown},
                    {"/dev/shm", platform::kMountRamDisk},  {"/media/cdrom", platform::kMountCdRom},
                    {"/mnt/nas", platform::kMountRemote},   {"/media/usb", platform::kMountRemovable},
                    {"/media/cdrom1", platform::kMountCdRom}, {"/home", platform::kMountFixed}};
        m_Previous = platform::setMountTableQuery(FakeMounts);
    }
    void TearDown() override { platform::setMountTableQuery(m_Previous); }
    platform::MountTableQuery m_Previous = nullptr;
};

TEST_F(QanYDriveTableFake, KindOfThePathsDrive)
{
    QanYDriveTable table;
    struct Case {
        const char* path;
        int32_t kind;
    };
    const Case cases[] = {
        {"/etc/passwd", platform::kMountFixed},
        {"/", platform::kMountFixed},
        {"/home/me/a.jpg", platform::kMountFixed},
        {"/media/cdrom", platform::kMountCdRom},
        {"/media/cdrom/DCIM/a.jpg", platform::kMountCdRom},
        {"/media/cdrom1/x", platform::kMountCdRom},
        {"/media/cdromX/x", platform::kMountFixed}, // a name that only starts like a mount point
        {"/mnt/nas/photos", platform::kMountRemote},
        {"/Mnt/nas/photos", platform::kMountFixed}, // paths compare byte-exact
        {"/dev/shm/f", platform::kMountRamDisk},
        {"/proc/self", platform::kMountUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.GetDriveKind(c.path, nullptr), c.kind) << c.path;
    EXPECT_EQ(g_Queries, 1); // filled once
}

TEST_F(QanYDriveTableFake, RelativeOrNullPathAnswersZeroWithoutScanning)
{
    QanYDriveTable table;
    QanZString prefix("keep");
    EXPECT_EQ(table.GetDriveKind("1/abc", &prefix), 0);
    EXPECT_EQ(table.GetDriveKind("media/cdrom", &prefix), 0);
    EXPECT_EQ(table.GetDriveKind(nullptr, &prefix), 0);
    EXPECT_EQ(table.GetDriveKind("", &prefix), 0);
    EXPECT_EQ(g_Queries, 0);
    EXPECT_STREQ(prefix.GetText(), "keep");
}

TEST_F(QanYDriveTableFake, FindAndCountByKind)
{
    QanYDriveTable table;
    EXPECT_EQ(table.CountDrives(platform::kMountCdRom), 2);
    EXPECT_EQ(table.CountDrives(platform::kMountFixed), 2);
    EXPECT_EQ(table.CountDrives(platform::kMountRemote), 1);
    EXPECT_EQ(table.CountDrives(7), 0);
    QanZString root("untouched");
    EXPECT_EQ(table.FindDrive(&root, 0, platform::kMountCdRom), 0);
    EXPECT_STREQ(root.GetText(), "/media/cdrom/");
    EXPECT_EQ(table.FindDrive(&root, 1, platform::kMountCdRom), 0);
    EXPECT_STREQ(root.GetText(), "/media/cdrom1/");
    EXPECT_EQ(table.FindDrive(&root, 0, platform::kMountFixed), 0);
    EXPECT_STREQ(root.GetText(), "/");
    root = "untouched";
    EXPECT_EQ(table.FindDrive(&root, 2, platform::kMountCdRom), -1);
    EXPECT_EQ(table.FindDrive(&root, -1, platform::kMountCdRom), -1);
    EXPECT_STREQ(root.GetText(), "untouched");
}

TEST_F(QanYDriveTableFake, DrivesAddedLaterAppearOnlyAfterRescan)
{
    QanYDriveTable table;
    EXPECT_EQ(table.CountDrives(platform::kMountRemovable), 1);
    g_Mounts.push_back({"/media/card", platform::kMountRemovable});
    EXPECT_EQ(table.GetDriveKind("/media/card/DCIM", nullptr), platform::kMountFixed);
    EXPECT_EQ(table.CountDrives(platform::kMountRemovable), 1);
    EXPECT_EQ(table.Scan(false), 0);
    EXPECT_EQ(table.CountDrives(platform::kMountRemovable), 1);
    EXPECT_EQ(table.Rescan(), 0);
    EXPECT_EQ(table.CountDrives(platform::kMountRemovable), 2);
    EXPECT_EQ(table.GetDriveKind("/media/card/DCIM", nullptr), platform::kMountRemovable);
}

TEST_F(QanYDriveTableFake, DiscPrefixesComeFromTheDescriber)
{
    QanYDriveTable table;
    QanZString prefix("x");
    // Without a describer every CD-ROM has an empty prefix.
    EXPECT_EQ(table.GetDriveKind("/media/cdrom/a.jpg", &prefix), platform::kMountCdRom);
    EXPECT_STREQ(prefix.GetText(), "");

    struct Case {
        int32_t kind;
        const char* cdrom;
        const char* cdrom1;
    };
    const Case cases[] = {
        {1, "PCDDISC0042:/", ""},
        {2, "FPXDISC0042:/", ""},
        {3, "FCDDISC0042:/", ""},
        {4, "", ""}, // a kind it does not know leaves the text empty
    };
    Describer describer;
    describer.m_Known = "/media/cdrom/";
    table.SetDescriber(&describer);
    for (const Case& c : cases) {
        describer.m_Kind = c.kind;
        describer.m_Checked.clear();
        table.Rescan();
        // Only CD-ROM drives are shown to the describer.
        EXPECT_EQ(describer.m_Checked, (std::vector<std::string>{"/media/cdrom/", "/media/cdrom1/"}));
        EXPECT_EQ(table.GetDriveKind("/media/cdrom/a.jpg", &prefix), platform::kMountCdRom);
        EXPECT_STREQ(prefix.GetText(), c.cdrom) << c.kind;
        EXPECT_EQ(table.GetDriveKind("/media/cdrom1", &prefix), platform::kMountCdRom);
        EXPECT_STREQ(prefix.GetText(), c.cdrom1) << c.kind;
        EXPECT_EQ(table.GetDriveKind("/home", &prefix), platform::kMountFixed);
        EXPECT_STREQ(prefix.GetText(), "");
    }
    describer.m_Kind = 1;
    EXPECT_STREQ(table.DescribeDisc("/media/cdrom/").GetText(), "PCDDISC0042:/");
    EXPECT_STREQ(table.DescribeDisc(nullptr).GetText(), "");
    table.SetDescriber(nullptr);
    EXPECT_STREQ(table.DescribeDisc("/media/cdrom/").GetText(), "");
}

TEST_F(QanYDriveTableFake, RescanWhileOthersRead)
{
    QanYDriveTable table;
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&table, &wrong] {
            for (int i = 0; i < 200; ++i) {
                QanZString prefix;
                QanZString root;
                wrong += table.GetDriveKind("/media/cdrom/a", &prefix) != platform::kMountCdRom;
                wrong += table.FindDrive(&root, 0, platform::kMountRemote) != 0;
                wrong += table.CountDrives(platform::kMountCdRom) != 2;
            }
        });
    }
    for (int i = 0; i < 50; ++i)
        table.Rescan();
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Mount points of /proc/self/mounts, escapes decoded.
std::set<std::string> ProcMounts()
{
    std::set<std::string> points;
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string source, point, decoded;
        fields >> source >> point;
        for (size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                decoded += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                decoded += point[i];
            }
        }
        points.insert(decoded == "/" ? decoded : decoded + "/");
    }
    return points;
}

TEST(QanYDriveTable, TheProcessTableListsTheMountsOfProcSelfMounts)
{
    QanYDriveTable& table = QanYDriveTable::GetTable();
    EXPECT_EQ(&table, &QanYDriveTable::GetTable());
    table.Rescan();
    std::set<std::string> roots;
    int32_t total = 0;
    for (int32_t kind = platform::kMountUnknown; kind <= platform::kMountRamDisk; ++kind) {
        const int32_t n = table.CountDrives(kind);
        total += n;
        for (int32_t i = 0; i < n; ++i) {
            QanZString root;
            ASSERT_EQ(table.FindDrive(&root, i, kind), 0);
            roots.insert(root.GetText());
        }
    }
    EXPECT_EQ(static_cast<size_t>(total), roots.size());
    EXPECT_EQ(roots, ProcMounts());
    EXPECT_EQ(table.GetDriveKind("/proc/self/status", nullptr), platform::kMountUnknown);
}

} // namespace
