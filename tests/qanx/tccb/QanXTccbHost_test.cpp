#include "qanx/tccb/QanXTccbHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/LockFile.h"
#include "platform/MessageBox.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"
#include "tests/support/FileTreeSupport.h"

using filetree::CountEntries;
using filetree::Exists;
using filetree::TempDir;

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int32_t kBlock = 65536;

std::string Name(int number)
{
    char text[64];
    std::snprintf(text, sizeof text, "DefaultTCCBSection00%02d", number);
    return text;
}

// What the message hook was shown.
struct Shown {
    std::string text;
    int32_t style;
    int32_t threshold;
    int32_t count;
    std::string path;
};

class RecordingHook : public QanXTccbHost::MsgBoxFuncs {
public:
    int32_t Show(const char16_t* text, int32_t style, int32_t) override
    {
        std::string narrow;
        const std::u16string wide(text);
        platform::codepage::fromUtf16(platform::codepage::kUtf8, wide.data(), wide.size(), &narrow, nullptr, 0);
        m_Shown.push_back({narrow, style, m_SizeThreshold, m_RepeatCount, m_DrivePath.GetText()});
        return 1;
    }
    std::vector<Shown> m_Shown;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { QanXTccbHost::SetSystemFiguresForTesting(m_Figures); }
    void TearDown() override
    {
        QanXTccbHost::End();
        QanXTccbHost::SetSystemFiguresForTesting(QanXTccbHost::SystemFigures());
        QanXTccbHost::SetMsgBoxFuncs(nullptr);
        QanXTccbHost::SetShowMessages(true);
        QanXTccbHost::SetMultiThreaded(false);
        QanXTccbHost::SetStressCheck(false);
        platform::setMessageBoxHandler(nullptr);
    }

    int16_t Start(int32_t budget = static_cast<int32_t>(50 * kMiB), uint64_t minFree = 10 * kMiB,
                  int64_t request = 1024 * kMiB)
    {
        return QanXTccbHost::Init(budget, minFree, m_Dir.path().c_str(), true, true, request, kBlock, -1);
    }

    void SetFigures(const QanXTccbHost::SystemFigures& figures)
    {
        m_Figures = figures;
        QanXTccbHost::SetSystemFiguresForTesting(figures);
    }

    TempDir m_Dir;
    QanXTccbHost::SystemFigures m_Figures;
};

// Writes blocks x 1 blocks of the TCCB with a value per block.
void Fill(QanZTccb* t, int32_t blocks, uint8_t seed)
{
    for (int32_t b = 0; b < blocks; ++b) {
        QanZTccbPixelBlock record;
        ASSERT_EQ(t->LockBlock(&record, b, 0, true), 0);
        std::memset(record.m_pData, static_cast<uint8_t>(seed + b), kBlock);
        ASSERT_EQ(t->UnlockBlock(&record, true), 0);
    }
}

std::vector<std::string> g_Boxes;

int32_t CaptureBox(const char* text, int32_t)
{
    g_Boxes.push_back(text);
    return platform::kMessageBoxResultOk;
}

} // namespace

TEST_F(HostTest, StartAndEndOwnTheDefaultSectionAndItsLockFile)
{
    EXPECT_FALSE(QanXTccbHost::Idle(nullptr, false, false)) << "not started";
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(QanXTccbHost::IsStarted());
    QanYTccbSection* section = QanXTccbHost::GetDefaultSection();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->GetName(), Name(0));
    EXPECT_EQ(section->GetBlockBytes(), kBlock);
    EXPECT_EQ(std::string(QanXTccbHost::GetLockPath().GetPathText()), m_Dir / (Name(0) + ".lck"));
    EXPECT_TRUE(Exists(m_Dir / (Name(0) + ".lck")));
    EXPECT_EQ(CountEntries(m_Dir.path()), 1) << "the spill file has no name";
    {
        platform::LockFile peer;
        EXPECT_EQ(peer.takeOver((m_Dir / (Name(0) + ".lck")).c_str()), platform::LockFile::TakeOver::Live);
    }
    EXPECT_EQ(section->GetTccbCount(), 0) << "the probe TCCB is gone again";
    EXPECT_EQ(Start(), kErrVmInitialized) << "a running host stays as it is";

    const uint8_t pixel[4] = {10, 20, 30, 40};
    QanYTccb* t = section->CreateTccb(4, pixel, 4);
    ASSERT_NE(t, nullptr);
    uint8_t back[4] = {};
    ASSERT_EQ(t->GetPixel(-7, 3, back), 0);
    EXPECT_EQ(std::memcmp(back, pixel, 4), 0);
    EXPECT_EQ(section->m_pfnStreamReader, &QanXTccbHost::StreamReadCallback);
    EXPECT_EQ(section->m_pfnStreamWriter, &QanXTccbHost::StreamWriteCallback);
    EXPECT_TRUE(QanXTccbHost::Idle(nullptr, false, false));

    EXPECT_EQ(QanXTccbHost::End(), 0);
    EXPECT_FALSE(QanXTccbHost::IsStarted());
    EXPECT_EQ(QanXTccbHost::GetDefaultSection(), nullptr);
    EXPECT_EQ(CountEntries(m_Dir.path()), 0);
    EXPECT_EQ(QanXTccbHost::End(), 0) << "a second end touches nothing";
    ASSERT_EQ(Start(), 0) << "the host starts again";
}

TEST_F(HostTest, NumbersHeldByLivePeersAreSkipped)
{
    // Peers hold their lock files through descriptors of their own.
    std::vector<std::unique_ptr<platform::LockFile>> peers;
    for (int n = 0; n < 5; ++n) {
        peers.push_back(std::make_unique<platform::LockFile>());
        ASSERT_TRUE(peers.back()->create((m_Dir / (Name(n) + ".lck")).c_str()));
    }
    ASSERT_TRUE(filetree::WriteFile(m_Dir / (Name(2) + ".tcs"), "peer's directory"));
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(QanXTccbHost::GetDefaultSection()->GetName(), Name(5));
    EXPECT_EQ(filetree::ReadFile(m_Dir / (Name(2) + ".tcs")), "peer's directory") << "a live peer keeps its files";
    for (int n = 0; n < 5; ++n)
        EXPECT_TRUE(Exists(m_Dir / (Name(n) + ".lck")));
}

TEST_F(HostTest, StartRemovesWhatCrashedRunsLeft)
{
    // Number 1: a lock file nobody holds (its owner crashed), with section files.
    ASSERT_TRUE(filetree::WriteFile(m_Dir / (Name(1) + ".lck"), ""));
    for (const char* ext : {".vm0", ".vm1", ".tcs"})
        ASSERT_TRUE(filetree::WriteFile(m_Dir / (Name(1) + ext), "stale"));
    // Number 3: section files without a lock file.
    ASSERT_TRUE(filetree::WriteFile(m_Dir / (Name(3) + ".tcs"), "stale"));
    // Number 2: held by a live peer.
    platform::LockFile peer;
    ASSERT_TRUE(peer.create((m_Dir / (Name(2) + ".lck")).c_str()));
    ASSERT_TRUE(filetree::WriteFile(m_Dir / (Name(2) + ".vm1"), "live"));
    // Beyond the numbers the clean-up looks at, and foreign names.
    ASSERT_TRUE(filetree::WriteFile(m_Dir / (Name(100) + ".tcs"), "far"));
    ASSERT_TRUE(filetree::WriteFile(m_Dir / "unrelated.tcs", "other"));

    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(QanXTccbHost::GetDefaultSection()->GetName(), Name(0));
    for (const char* ext : {".lck", ".vm0", ".vm1", ".tcs"})
        EXPECT_FALSE(Exists(m_Dir / (Name(1) + ext))) << ext;
    EXPECT_FALSE(Exists(m_Dir / (Name(3) + ".tcs")));
    EXPECT_TRUE(Exists(m_Dir / (Name(2) + ".lck")));
    EXPECT_TRUE(Exists(m_Dir / (Name(2) + ".vm1")));
    EXPECT_TRUE(Exists(m_Dir / (Name(100) + ".tcs")));
    EXPECT_TRUE(Exists(m_Dir / "unrelated.tcs"));
}

TEST_F(HostTest, TooLittleFreeSpaceRefusesTheStartAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        int64_t free;
        uint64_t minFree;
        int16_t want;
    } cases[] = {
        {"exactly 10 MiB", 10 * kMiB, 0, QanXTccbHost::kErrLowDiskSpace},
        {"just above 10 MiB without a minimum", 10 * kMiB + 1, 0, 0},
        {"below 20 MiB with a 10 MiB minimum", 20 * kMiB - 1, 10 * kMiB, QanXTccbHost::kErrLowDiskSpace},
        {"20 MiB with a 10 MiB minimum", 20 * kMiB, 10 * kMiB, 0},
        {"nothing known", 0, 0, QanXTccbHost::kErrLowDiskSpace},
    };
    for (const Case& c : cases) {
        QanXTccbHost::SystemFigures figures;
        figures.tempFreeBytes = c.free;
        SetFigures(figures);
        EXPECT_EQ(Start(static_cast<int32_t>(50 * kMiB), c.minFree), c.want) << c.name;
        EXPECT_EQ(QanXTccbHost::IsStarted(), c.want == 0) << c.name;
        EXPECT_EQ(CountEntries(m_Dir.path()), c.want == 0 ? 1 : 0) << c.name;
        QanXTccbHost::End();
    }
}

TEST_F(HostTest, ASmallTemporaryDriveRefusesTheStart)
{
    const std::string folder = m_Dir.path();
    const int code = filetree::RunInMountNamespace([&]() {
        if (!filetree::MountTmpfs(folder, false))
            return 1;
        const int16_t result = QanXTccbHost::Init(static_cast<int32_t>(50 * kMiB), 10 * kMiB, folder.c_str(), true,
                                                  true, 1024 * kMiB, kBlock, -1);
        if (result != QanXTccbHost::kErrLowDiskSpace)
            return 2;
        return CountEntries(folder) == 0 ? 0 : 3;
    });
    if (code == filetree::kNoNamespaces)
        GTEST_SKIP() << filetree::kNoNamespacesReason;
    EXPECT_EQ(code, 0);
}

TEST_F(HostTest, NoSectionWithoutAFolderAndAFailedStartCanBeRepeated)
{
    QanXTccbHost::SystemFigures figures;
    figures.tempFreeBytes = 1024 * kMiB;
    SetFigures(figures);
    EXPECT_EQ(QanXTccbHost::Init(static_cast<int32_t>(50 * kMiB), 0, (m_Dir / "missing").c_str(), true, true,
                                 1024 * kMiB, kBlock, -1),
              QanXTccbHost::kErrNoSection);
    EXPECT_FALSE(QanXTccbHost::IsStarted());
    EXPECT_EQ(Start(), 0) << "the memory of the failed start was given back";
}

TEST_F(HostTest, BudgetAndCeilingFollowTheMemoryFigures)
{
    struct Case {
        const char* name;
        int64_t physical;
        int64_t available;
        int32_t budget;
        int64_t request;
        int32_t wantBudget;
    } cases[] = {
        {"ceiling capped at the request", 4096 * kMiB, 1024 * kMiB, INT32_MAX, 1000 * kMiB,
         static_cast<int32_t>(1000 * kMiB)},
        {"two thirds of what the system leaves", 2048 * kMiB, 1024 * kMiB, INT32_MAX, 8192 * kMiB,
         static_cast<int32_t>((2048 - 32 - 200) * kMiB / 3 * 2)},
        {"the available memory when the system leaves less", 256 * kMiB, 600 * kMiB, INT32_MAX, 8192 * kMiB,
         static_cast<int32_t>(400 * kMiB)},
        {"a small budget becomes 32 MiB", 4096 * kMiB, 1024 * kMiB, static_cast<int32_t>(16 * kMiB), 8192 * kMiB,
         static_cast<int32_t>(32 * kMiB)},
        {"a ceiling below 32 MiB becomes 32 MiB", 100 * kMiB, 10 * kMiB, static_cast<int32_t>(40 * kMiB),
         8192 * kMiB, static_cast<int32_t>(32 * kMiB)},
        {"a budget below the ceiling stays", 4096 * kMiB, 1024 * kMiB, static_cast<int32_t>(50 * kMiB), 8192 * kMiB,
         static_cast<int32_t>(50 * kMiB)},
    };
    for (const Case& c : cases) {
        QanXTccbHost::SystemFigures figures;
        figures.physicalMemory = c.physical;
        figures.availableMemory = c.available;
        SetFigures(figures);
        ASSERT_EQ(Start(c.budget, 0, c.request), 0) << c.name;
        int32_t mode = -1, secondMode = -1, budget = -1;
        EXPECT_EQ(QanXTccbHost::GetMemorySettings(&mode, &secondMode, &budget), 0);
        EXPECT_EQ(budget, c.wantBudget) << c.name;
        EXPECT_EQ(mode, 1) << c.name;
        EXPECT_EQ(secondMode, 1) << c.name;
        QanXTccbHost::End();
    }
}

TEST_F(HostTest, MemorySettingsKeepTheBudgetBetween32MiBAndTheCeiling)
{
    QanXTccbHost::SystemFigures figures;
    figures.physicalMemory = 4096 * kMiB;
    figures.availableMemory = 1024 * kMiB;
    SetFigures(figures);
    ASSERT_EQ(Start(static_cast<int32_t>(50 * kMiB), 0, 1000 * kMiB), 0);
    struct Case {
        int32_t budget;
        int32_t want;
    } cases[] = {{static_cast<int32_t>(16 * kMiB), static_cast<int32_t>(32 * kMiB)},
                 {0, static_cast<int32_t>(32 * kMiB)},
                 {-5, static_cast<int32_t>(32 * kMiB)},
                 {static_cast<int32_t>(64 * kMiB), static_cast<int32_t>(64 * kMiB)},
                 {INT32_MAX, static_cast<int32_t>(1000 * kMiB)}};
    for (const Case& c : cases) {
        EXPECT_EQ(QanXTccbHost::SetMemorySettings(2, 0, c.budget), 0);
        int32_t mode = 0, secondMode = 0, budget = 0;
        QanXTccbHost::GetMemorySettings(&mode, &secondMode, &budget);
        EXPECT_EQ(mode, 2);
        EXPECT_EQ(secondMode, 0);
        EXPECT_EQ(budget, c.want) << c.budget;
    }
    EXPECT_EQ(QanXTccbHost::GetMemorySettings(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QanXTccbHost::SetStressCheck(true), 0);
    EXPECT_TRUE(QanXTccbHost::GetStressCheck());
}

TEST_F(HostTest, FreeSpaceWarningsClimbAndResetThroughTheHook)
{
    QanXTccbHost::SystemFigures figures;
    figures.tempFreeBytes = 500 * kMiB;
    figures.nowMs = 1000;
    SetFigures(figures);
    ASSERT_EQ(Start(), 0);
    RecordingHook hook;
    QanXTccbHost::SetMsgBoxFuncs(&hook);
    const std::string folder(QanXTccbHost::GetTempFolder().GetPathText());
    QanXTccbHost::CheckDiskSpace(); // forgets the warnings of earlier checks
    ASSERT_TRUE(hook.m_Shown.empty());

    struct Step {
        int64_t freeMiB;
        int64_t nowMs;
        const char* wantText; // null: nothing shown
        int32_t wantCount;
        int32_t wantStyle;
        int64_t wantThresholdMiB;
    } steps[] = {
        {5, 1000, "10Mバイトを下回りました", 1, platform::kMessageBoxIconInformation, 10},
        {5, 2000, nullptr, 0, 0, 0},
        {5, 62000, "10Mバイトを下回りました", 2, platform::kMessageBoxIconInformation, 10},
        {5, 123000, "10Mバイトを下回りました", 3, platform::kMessageBoxIconInformation, 10},
        {5, 184000, "今すぐ", 4, platform::kMessageBoxIconError, 10},
        {20, 185000, "30Mバイトを下回りました", 1, platform::kMessageBoxIconInformation, 30},
        {20, 185001, "30Mバイトを下回りました", 2, platform::kMessageBoxIconInformation, 30},
        {20, 185002, nullptr, 0, 0, 0},
        {40, 185003, "50Mバイトを下回りました", 1, platform::kMessageBoxIconInformation, 50},
        {40, 185004, nullptr, 0, 0, 0},
        {70, 185005, "100Mバイトを下回りました", 1, platform::kMessageBoxIconInformation, 100},
        {70, 185006, nullptr, 0, 0, 0},
        {100, 185007, nullptr, 0, 0, 0},
        {70, 185008, "100Mバイトを下回りました", 1, platform::kMessageBoxIconInformation, 100},
        {5, 185009, "10Mバイトを下回りました", 1, platform::kMessageBoxIconInformation, 10},
    };
    for (const Step& step : steps) {
        figures.tempFreeBytes = step.freeMiB * kMiB;
        figures.nowMs = step.nowMs;
        SetFigures(figures);
        hook.m_Shown.clear();
        QanXTccbHost::CheckDiskSpace();
        if (!step.wantText) {
            EXPECT_TRUE(hook.m_Shown.empty()) << step.freeMiB << " MiB at " << step.nowMs;
            continue;
        }
        ASSERT_EQ(hook.m_Shown.size(), 1u) << step.freeMiB << " MiB at " << step.nowMs;
        const Shown& shown = hook.m_Shown[0];
        EXPECT_NE(shown.text.find(step.wantText), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find(folder), std::string::npos) << "the folder stands for the drive";
        EXPECT_EQ(shown.count, step.wantCount) << shown.text;
        EXPECT_EQ(shown.style, step.wantStyle) << shown.text;
        EXPECT_EQ(shown.threshold, step.wantThresholdMiB * kMiB) << shown.text;
        EXPECT_EQ(shown.path, folder);
    }
}

TEST_F(HostTest, WithoutAHookWarningsGoToTheMessageBoxWhenMessagesAreShown)
{
    QanXTccbHost::SystemFigures figures;
    figures.tempFreeBytes = 80 * kMiB;
    SetFigures(figures);
    ASSERT_EQ(Start(), 0);
    g_Boxes.clear();
    platform::setMessageBoxHandler(CaptureBox);
    // Plenty of space first: the warnings of earlier checks are forgotten.
    figures.tempFreeBytes = 200 * kMiB;
    SetFigures(figures);
    QanXTccbHost::CheckDiskSpace();
    EXPECT_TRUE(g_Boxes.empty());
    figures.tempFreeBytes = 80 * kMiB;
    SetFigures(figures);
    QanXTccbHost::CheckDiskSpace();
    ASSERT_EQ(g_Boxes.size(), 1u);
    EXPECT_NE(g_Boxes[0].find("100Mバイトを下回りました。"), std::string::npos);
    figures.tempFreeBytes = 45 * kMiB;
    SetFigures(figures);
    QanXTccbHost::SetShowMessages(false);
    QanXTccbHost::CheckDiskSpace();
    EXPECT_EQ(g_Boxes.size(), 1u) << "messages are off";
}

TEST_F(HostTest, SectionHandlersTakeTheNextNumbersAndGoWithTheHost)
{
    ASSERT_EQ(Start(), 0);
    struct Case {
        int32_t units;
        int32_t wantSlots; // the section's capacity in 64 KiB blocks
    } cases[] = {{65, 512}, {66, 516}, {41000, 320313}, {41944, 327680}};
    int32_t index = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(QanXTccbHost::AddSectionHandler(0, c.units), index);
        QanYTccbSection* section = QanXTccbHost::GetHandlerSection(index);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->GetName(), Name(index + 1));
        EXPECT_EQ(section->GetStore()->m_Capacity, c.wantSlots) << c.units;
        EXPECT_TRUE(Exists(m_Dir / (Name(index + 1) + ".lck")));
        ++index;
    }
    EXPECT_EQ(QanXTccbHost::GetHandlerSection(-1), nullptr);
    EXPECT_EQ(QanXTccbHost::GetHandlerSection(index), nullptr);
    QanYTccb* t = QanXTccbHost::CreateTccbInHandler(1, 4, nullptr, 0, 7, "label");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFlags(), 7);
    EXPECT_EQ(t->GetSection(), QanXTccbHost::GetHandlerSection(1));
    EXPECT_EQ(QanXTccbHost::CreateTccbInHandler(index, 4, nullptr, 0, 0, nullptr), nullptr);

    QanXTccbHost::SystemFigures figures;
    figures.tempFreeBytes = 15 * kMiB;
    SetFigures(figures);
    EXPECT_EQ(QanXTccbHost::AddSectionHandler(10 * kMiB, 100), -1) << "too little free space";

    EXPECT_EQ(QanXTccbHost::End(), 0);
    EXPECT_EQ(CountEntries(m_Dir.path()), 0);
    EXPECT_EQ(QanXTccbHost::GetHandlerSection(0), nullptr);
}

TEST_F(HostTest, StreamCallbacksRefuseWithoutACodec)
{
    void* buffer = reinterpret_cast<void*>(0x1234);
    int64_t size = 77;
    EXPECT_EQ(QanXTccbHost::StreamReadCallback(nullptr, nullptr, 0, 0, 0, false), QanXTccbHost::kErrNoImageReader);
    EXPECT_EQ(QanXTccbHost::StreamWriteCallback(nullptr, &buffer, &size, nullptr), QanXTccbHost::kErrNoImageWriter);
    EXPECT_EQ(buffer, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(size, 77);
}

TEST_F(HostTest, IdleWritesBackAsTheTrimmingModeAsks)
{
    ASSERT_EQ(Start(), 0);
    QanYTccbSection* section = QanXTccbHost::GetDefaultSection();
    QanYTccb* t = section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    QanZMemVirtualManager* memory = section->GetStore()->m_pManager;

    struct Case {
        const char* name;
        int32_t mode;
        bool writes;
        uint8_t preferClean;
    } cases[] = {
        {"mode 0 writes nothing", 0, false, 0},
        {"mode 1 writes when modified blocks pass the bound", 1, true, 0},
        {"mode 2 writes too", 2, true, 0},
    };
    for (const Case& c : cases) {
        Fill(t, 20, static_cast<uint8_t>(c.mode * 40 + 1));
        QanXTccbHost::SetMemorySettings(c.mode, 1, 0);
        const int32_t before = section->GetModifiedBlockCount();
        ASSERT_GT(before, 0);
        EXPECT_TRUE(QanXTccbHost::Idle(nullptr, false, false)) << c.name;
        const int32_t after = section->GetModifiedBlockCount();
        if (c.writes) {
            EXPECT_LT(after, before) << c.name;
        } else {
            EXPECT_EQ(after, before) << c.name;
            EXPECT_EQ(QanXTccbHost::GetWriteBackRate(), 0) << c.name;
        }
        EXPECT_EQ(memory->m_PreferClean.load(), c.preferClean) << c.name;
    }
    // Nothing modified: the step prefetches instead, and eviction prefers clean blocks.
    section->WriteBack(-1);
    for (int32_t mode : {1, 2}) {
        QanXTccbHost::SetMemorySettings(mode, 1, 0);
        memory->m_PreferClean = 0;
        EXPECT_TRUE(QanXTccbHost::Idle(nullptr, true, false));
        EXPECT_EQ(memory->m_PreferClean.load(), 1) << mode;
    }
    QanXTccbHost::SetWriteBackRate(10 * kMiB);
    EXPECT_EQ(section->GetMaxWriteBackRate(), 160);
    QanXTccbHost::SetWriteBackRate(1);
    EXPECT_EQ(section->GetMaxWriteBackRate(), 1);
}

namespace {
int g_ReleaseCalls = 0;
int32_t CountRelease(void*, QanZTccb*)
{
    ++g_ReleaseCalls;
    return 1;
}
} // namespace

TEST_F(HostTest, TrimmingAsksTccbsToGiveMemoryBackOnlyUnderPressure)
{
    QanXTccbHost::SystemFigures figures;
    figures.physicalMemory = 64 * 1024 * kMiB;
    figures.availableMemory = 8 * kMiB; // 128 blocks: below min(physical / 32, 512) blocks
    SetFigures(figures);
    ASSERT_EQ(Start(static_cast<int32_t>(32 * kMiB), 0, 8192 * kMiB), 0);
    QanYTccbSection* section = QanXTccbHost::GetDefaultSection();
    const int32_t pool = section->GetRealMemoryBlocks();
    ASSERT_EQ(pool, 512);
    QanYTccb* t = section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    g_ReleaseCalls = 0;
    t->SetReleaseCallback(CountRelease, nullptr);
    Fill(t, pool + 40, 1); // more than the pool: it is full, and mostly modified
    ASSERT_EQ(section->GetRealMemoryUsedBlocks(), pool);
    ASSERT_GT(section->GetModifiedBlockCount() * 100 / pool, 45);

    QanXTccbHost::TrimMemory();
    EXPECT_EQ(g_ReleaseCalls, 1) << "memory short, pool full and mostly modified";

    figures.availableMemory = 64 * kMiB; // 1024 blocks: plenty
    SetFigures(figures);
    QanXTccbHost::TrimMemory();
    EXPECT_EQ(g_ReleaseCalls, 1);

    figures.availableMemory = 8 * kMiB;
    SetFigures(figures);
    section->WriteBack(-1);
    QanXTccbHost::TrimMemory();
    EXPECT_EQ(g_ReleaseCalls, 1) << "nothing modified";

    QanXTccbHost::SetMemorySettings(0, 0, 0);
    Fill(t, pool + 40, 9);
    QanXTccbHost::TrimMemory();
    EXPECT_EQ(g_ReleaseCalls, 1) << "budget only, and the budget fits the pool";
}

TEST_F(HostTest, TheStressCheckSharesEqualBlocksOfTccbsWithOneImageRectangle)
{
    ASSERT_EQ(Start(), 0);
    QanXTccbHost::SetMemorySettings(0, 0, 0); // no write-back, no prefetch: the step reaches the check
    QanYTccbSection* section = QanXTccbHost::GetDefaultSection();
    QanYTccb* a = section->CreateTccb(4, nullptr, 0);
    QanYTccb* b = section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const uint8_t px[4] = {1, 2, 3, 4};
    for (QanYTccb* t : {a, b})
        for (int32_t x = 0; x < 3 * 128; x += 64)
            ASSERT_EQ(t->PutPixel(x, 5, px), 0);
    ASSERT_NE(a->GetBlockId(1, 0), b->GetBlockId(1, 0));

    QanXTccbHost::Idle(nullptr, false, false);
    EXPECT_NE(a->GetBlockId(1, 0), b->GetBlockId(1, 0)) << "only when enabled";
    QanXTccbHost::SetStressCheck(true);
    // Two steps: one of them pairs the TCCBs.
    QanXTccbHost::Idle(nullptr, false, false);
    QanXTccbHost::Idle(nullptr, false, false);
    for (int32_t column = 0; column < 3; ++column)
        EXPECT_EQ(a->GetBlockId(column, 0), b->GetBlockId(column, 0)) << column;
    uint8_t got[4] = {};
    ASSERT_EQ(b->GetPixel(320, 5, got), 0);
    EXPECT_EQ(std::memcmp(got, px, 4), 0);
    const uint8_t other[4] = {9, 9, 9, 9};
    ASSERT_EQ(b->PutPixel(320, 5, other), 0); // a write parts the shared block again
    ASSERT_EQ(a->GetPixel(320, 5, got), 0);
    EXPECT_EQ(std::memcmp(got, px, 4), 0);
}

TEST_F(HostTest, MultiThreadedStartRunsTheMaintenanceJobUntilTheEnd)
{
    ASSERT_EQ(QanZThreadService::s_spService.Get(), nullptr);
    QanXTccbHost::SetMultiThreaded(true);
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(QanXTccbHost::IsMaintenanceJobActive());
    EXPECT_NE(QanZThreadService::s_spService.Get(), nullptr);
    EXPECT_EQ(QanXTccbHost::StartThreadService(4), -1) << "one service per host";
    EXPECT_EQ(QanXTccbHost::MaintenanceJob(), 0);
    EXPECT_TRUE(QanXTccbHost::Idle(nullptr, true, true));
    EXPECT_EQ(QanXTccbHost::End(), 0);
    EXPECT_FALSE(QanXTccbHost::IsMaintenanceJobActive());
    EXPECT_EQ(QanZThreadService::s_spService.Get(), nullptr);
    EXPECT_EQ(QanXTccbHost::StopMaintenanceJob(), -1);
    EXPECT_EQ(QanXTccbHost::EndThreadService(), -1);
    EXPECT_EQ(CountEntries(m_Dir.path()), 0);
}

// More image data than the memory budget, written by several threads into the
// default section while the maintenance step runs beside them.
TEST_F(HostTest, SpillsMoreThanTheBudgetWhileMaintenanceRuns)
{
    constexpr int32_t kThreads = 4;
    constexpr int32_t kTccbs = 3;
    constexpr int32_t kBlocks = 48; // 4 x 3 x 48 blocks of 64 KiB: 36 MiB over a 32 MiB pool
    QanXTccbHost::SetMultiThreaded(true);
    ASSERT_EQ(Start(static_cast<int32_t>(32 * kMiB), 0, 1024 * kMiB), 0);
    QanXTccbHost::SetMemorySettings(2, 2, 0);
    QanYTccbSection* section = QanXTccbHost::GetDefaultSection();
    ASSERT_EQ(section->GetRealMemoryBlocks(), 512);
    std::atomic<bool> done{false};
    std::thread maintenance([&]() {
        while (!done.load())
            QanXTccbHost::MaintenanceJob();
    });
    std::atomic<int32_t> failures{0};
    std::vector<std::thread> writers;
    for (int32_t w = 0; w < kThreads; ++w) {
        writers.emplace_back([&, w]() {
            std::vector<QanYTccb*> mine;
            for (int32_t i = 0; i < kTccbs; ++i) {
                QanYTccb* t = section->CreateTccb(4, nullptr, 0);
                if (!t) {
                    ++failures;
                    return;
                }
                mine.push_back(t);
                for (int32_t b = 0; b < kBlocks; ++b) {
                    QanZTccbPixelBlock record;
                    if (t->LockBlock(&record, b, w, true) != 0) {
                        ++failures;
                        return;
                    }
                    std::memset(record.m_pData, (w * 31 + i * 7 + b) & 0xFF, kBlock);
                    t->UnlockBlock(&record, true);
                }
            }
            for (int32_t i = 0; i < kTccbs; ++i) {
                for (int32_t b = 0; b < kBlocks; ++b) {
                    QanZTccbPixelBlock record;
                    if (mine[i]->LockBlockRead(&record, b, w) != 0) {
                        ++failures;
                        continue;
                    }
                    const uint8_t want = static_cast<uint8_t>((w * 31 + i * 7 + b) & 0xFF);
                    if (record.m_pData[0] != want || record.m_pData[kBlock - 1] != want)
                        ++failures;
                    mine[i]->UnlockBlock(&record, false);
                }
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    done = true;
    maintenance.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(section->GetFileIO()->GetSize(), 0u) << "blocks went to the spill file";
    EXPECT_EQ(QanXTccbHost::End(), 0);
    EXPECT_EQ(CountEntries(m_Dir.path()), 0);
}
