#include "qanf/develop/QanFDevelopDefect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"

namespace {

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::function<uint16_t(int32_t x, int32_t y)> value;
    int32_t row = 0;

    static int16_t Source(void* context, void* buffer)
    {
        auto* f = static_cast<Frame*>(context);
        if (f->row >= f->height)
            return -7;
        auto* line = static_cast<_QANZPIXEL48*>(buffer);
        for (int32_t x = 0; x < f->width; ++x) {
            const uint16_t v = f->value(x, f->row);
            line[x] = {v, v, v};
        }
        ++f->row;
        return 0;
    }
    _QanFImageInfo Info() const
    {
        _QanFImageInfo info;
        info.width = width;
        info.height = height;
        info.bitsPerPixel = 48;
        return info;
    }
};

std::unique_ptr<_QanFDevelopDefectParam> NewRecord()
{
    return std::make_unique<_QanFDevelopDefectParam>();
}

// The corrected line y of a frame.
std::vector<uint16_t> Correct(Frame& frame, _QanFDevelopDefectParam* record, int32_t y,
                              const _QanFShotInfo* shot = nullptr)
{
    QanFDevelopDefect stage;
    const _QanFImageInfo info = frame.Info();
    EXPECT_EQ(stage.Open(&info, nullptr, Frame::Source, record, shot), 0);
    std::vector<_QANZPIXEL48> line(static_cast<size_t>(frame.width));
    for (int32_t i = 0; i <= y; ++i)
        EXPECT_EQ(stage.GetLine(&frame, line.data()), 0);
    std::vector<uint16_t> out;
    for (const auto& p : line)
        out.push_back(p.B);
    return out;
}

TEST(QanFDevelopDefect, ListedDefectClasses)
{
    // Same-colour neighbours 100, the defect pixel 900.
    Frame frame{20, 8, [](int32_t x, int32_t y) { return static_cast<uint16_t>(x == 10 && y == 4 ? 900 : 100); }};
    const struct {
        int32_t value;
        int32_t column;
        bool replaced;
    } cases[] = {
        {151, 10, true},  // class 3: always
        {49, 10, true},   // class 3
        {105, 10, true},  // class 1, gradients pass
        {120, 10, true},  // class 2, an outlier
    };
    for (const auto& c : cases) {
        auto record = NewRecord();
        record->DefectCount = 1;
        record->Defects[0] = {c.column, 4, c.value};
        frame.row = 0;
        const auto line = Correct(frame, record.get(), 4);
        EXPECT_EQ(line[10], c.replaced ? 100 : 900) << c.value;
    }
    // A class-1 defect whose gradient test fails stays; at column 2 it never does.
    Frame ramp{20, 8, [](int32_t x, int32_t y) {
                   if (y == 4 && x == 13)
                       return static_cast<uint16_t>(1101);
                   return static_cast<uint16_t>(100);
               }};
    auto record = NewRecord();
    record->DefectCount = 1;
    record->Defects[0] = {10, 4, 105};
    EXPECT_EQ(Correct(ramp, record.get(), 4)[10], 100);
    Frame edge{20, 8, [](int32_t x, int32_t y) { return static_cast<uint16_t>(x == 2 && y == 4 ? 900 : 100); }};
    record->Defects[0] = {2, 4, 105};
    EXPECT_EQ(Correct(edge, record.get(), 4)[2], 100);
    Frame steep{20, 8, [](int32_t x, int32_t y) {
                    if (y != 4)
                        return static_cast<uint16_t>(100);
                    return static_cast<uint16_t>(x == 13 ? 1101 : x == 10 ? 900 : 100);
                }};
    record->Defects[0] = {10, 4, 105};
    EXPECT_EQ(Correct(steep, record.get(), 4)[10], 900);
}

TEST(QanFDevelopDefect, BlockGainsAndPasses)
{
    // Blocks B and C read 10 % low; pass 0 and 1 find the levels.
    auto record = NewRecord();
    record->Border[0] = 20;
    record->Border[1] = 40;
    record->Window[0] = QanZRect(2, 2, 10, 10);
    record->Window[1] = QanZRect(22, 2, 30, 10);
    record->Window[2] = QanZRect(42, 2, 50, 10);
    record->ScanArea = QanZRect(0, 0, 60, 12);
    Frame frame{60, 12, [](int32_t x, int32_t) { return static_cast<uint16_t>(x < 20 ? 1000 : 900); }};
    const _QanFImageInfo info = frame.Info();
    QanFDevelopDefect stage;
    ASSERT_EQ(stage.Scan(&info, Frame::Source, &frame, record.get(), 0, nullptr), 0);
    EXPECT_EQ(record->BlockMean[0][3], 1000);
    EXPECT_EQ(record->BlockMean[1][0], 900);
    frame.row = 0;
    ASSERT_EQ(stage.Scan(&info, Frame::Source, &frame, record.get(), 1, nullptr), 0);
    EXPECT_EQ(record->DefectCount, 0);
    EXPECT_EQ(record->BlockB_Level, static_cast<int32_t>(std::floor(4096.0 * 1000 / 900 + 0.5)));
    frame.row = 0;
    const auto line = Correct(frame, record.get(), 3);
    EXPECT_EQ(line[5], 1000);
    EXPECT_EQ(line[30], 900 * record->BlockB_Level / 4096);

    // A black frame has no means: pass 1 lists nothing instead of dividing by 0.
    auto black = NewRecord();
    Frame zero{60, 12, [](int32_t, int32_t) { return static_cast<uint16_t>(0); }};
    ASSERT_EQ(stage.Scan(&info, Frame::Source, &zero, black.get(), 1, nullptr), 0);
    EXPECT_EQ(black->DefectCount, 0);
    EXPECT_EQ(black->BlockB_Level, 4096);
}

TEST(QanFDevelopDefect, FlatAndDarkFrames)
{
    auto record = NewRecord();
    Frame flat{8, 4, [](int32_t x, int32_t) { return static_cast<uint16_t>(x == 0 ? 0 : 100); }};
    const _QanFImageInfo info = flat.Info();
    QanFDevelopDefect stage;
    ASSERT_EQ(stage.Scan(&info, Frame::Source, &flat, record.get(), 2, nullptr), 0);
    EXPECT_EQ(record->FlatMeasured, 1);
    EXPECT_EQ(record->PixelTable[0], 65535);
    // Red site (0, 0) is 0; green at (1, 0): 164 * 4096 / 100.
    EXPECT_EQ(record->PixelTable[7], 164 * 4096 / 100);

    // Dark frames at 8 s and 32 s; a 16 s shot subtracts the line through both.
    Frame dark8{8, 4, [](int32_t, int32_t) { return static_cast<uint16_t>(10); }};
    Frame dark32{8, 4, [](int32_t, int32_t) { return static_cast<uint16_t>(34); }};
    ASSERT_EQ(stage.Scan(&info, Frame::Source, &dark8, record.get(), 3, nullptr), 0);
    ASSERT_EQ(stage.Scan(&info, Frame::Source, &dark32, record.get(), 4, nullptr), 0);
    EXPECT_EQ(record->DarkFrames[0].ShutterSpeed, 8.0);
    EXPECT_EQ(record->DarkFrames[1].ShutterSpeed, 32.0);
    record->DarkSwitch = 1;
    // Flat gains of 4096 leave the pixels as they are.
    for (size_t i = 0; i < record->PixelTable.size(); i += 7)
        record->PixelTable[i] = 4096;
    _QanFShotInfo shot;
    shot.Code55 = 10;
    shot.ExposureFactor = 16.0;
    Frame image{8, 4, [](int32_t, int32_t) { return static_cast<uint16_t>(500); }};
    const auto line = Correct(image, record.get(), 1, &shot);
    EXPECT_EQ(line[3], 500 - static_cast<int>((10.0 - 34.0) * 8 / -24 + 10));
}

TEST(QanFDevelopDefect, CalibrationFiles)
{
    auto record = NewRecord();
    const char defects[] = " 1   10 20 12 20\r\nFlaw=1 1 1 1 1\n 1 0 5 0 5\n";
    QanZStorageMemBrowse storage(defects, sizeof defects - 1);
    ASSERT_EQ(QanFDevelopDefect::ReadDefectList(&storage, record.get()), 0);
    ASSERT_EQ(record->DefectCount, 3);
    EXPECT_EQ(record->Defects[0].x, 9);
    EXPECT_EQ(record->Defects[2].x, 11);
    EXPECT_EQ(record->Defects[2].y, 19);
    EXPECT_EQ(record->Defects[0].value, 51);

    // A rectangle larger than the list stops it at 27000 entries.
    const char big[] = " 1 1 1 200 200\n 1 500 500 500 500\n";
    QanZStorageMemBrowse bigStorage(big, sizeof big - 1);
    QanFDevelopDefect::ReadDefectList(&bigStorage, record.get());
    EXPECT_EQ(record->DefectCount, 27000);

    const char targets[] = "x\nr,ginr,b,ginb=200, 150\t160 ,120\n";
    QanZStorageMemBrowse targetStorage(targets, sizeof targets - 1);
    ASSERT_EQ(QanFDevelopDefect::ReadFlatTargets(&targetStorage, record.get()), 0);
    EXPECT_EQ(record->FlatTarget[3], 200);
    EXPECT_EQ(record->FlatTarget[0], 160);
    const char borders[] = "none\n1045, 2070\n";
    QanZStorageMemBrowse borderStorage(borders, sizeof borders - 1);
    ASSERT_EQ(QanFDevelopDefect::ReadBlockBorders(&borderStorage, record.get()), 0);
    EXPECT_EQ(record->Window[1].left, 1542);
    EXPECT_EQ(record->Window[1].right, 1572);
    const char nothing[] = "a\nb\n";
    QanZStorageMemBrowse nothingStorage(nothing, sizeof nothing - 1);
    EXPECT_EQ(QanFDevelopDefect::ReadBlockBorders(&nothingStorage, record.get()), -1);

    record->DefectCount = 4;
    record->Defects[0] = {9, 19, 51};
    record->Defects[1] = {10, 19, 51};
    record->Defects[2] = {11, 19, 51};
    record->Defects[3] = {14, 19, 51};
    const auto folder = std::filesystem::temp_directory_path() / "qanf_flaw_test";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "flaw.txt").string();
    ASSERT_EQ(QanFDevelopDefect::WriteFlawFile(path.c_str(), record.get()), 0);
    const auto bytes = testsupport::ReadWholeFile(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("Comments=QAN-TEST\n", 0), 0u);
    EXPECT_NE(text.find("XYOfstMosaic=1 0\nFlaw=1   10   20   12   20\nFlaw=1   15   20   15   20\n"),
              std::string::npos);
    EXPECT_EQ(QanFDevelopDefect::WriteFlawFile(nullptr, record.get()), -1);
    EXPECT_EQ(QanFDevelopDefect::WriteFlawFile((folder / "missing" / "x.txt").string().c_str(), record.get()), -1);
    std::filesystem::remove_all(folder);
}

} // namespace
