#include "qanbasiclibs/qanz/formats/QanZFileFormatChecker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

// An input-like class with the checker as its second base, as the Bayer
// inputs have it.
struct InputBase {
    virtual ~InputBase() = default;
    int32_t m_Other = 7;
};

int g_Destroyed = 0;

class ToyInput : public InputBase, public QanZFileFormatChecker {
public:
    ~ToyInput() override { ++g_Destroyed; }
    QanZFileFormatChecker* NewReader() override { return new ToyInput; }
    QanZString GetFormatName() override { return QanZString("TOY"); }
    int32_t GetHeaderSize() override { return 4; }
    bool CheckHeader(const uint8_t* header) override { return std::memcmp(header, "TOY!", 4) == 0; }
    using QanZFileFormatChecker::CheckStorage;
    bool CheckStorage(QanZStorage* storage, int64_t* value) override
    {
        uint8_t head[4];
        if (storage->Seek(0, QanZStorage::kSeekBegin) != 0 || storage->ReadBytes(head, 4) != 0 || !CheckHeader(head))
            return false;
        *value = storage->GetSize();
        return true;
    }
};

TEST(QanZFileFormatChecker, BaseAnswersNotThisFormat)
{
    QanZFileFormatChecker base;
    EXPECT_EQ(base.NewReader(), nullptr);
    EXPECT_EQ(base.GetFormatName().GetLength(), 0);
    EXPECT_EQ(base.GetHeaderSize(), 0);
    EXPECT_FALSE(base.CheckHeader(reinterpret_cast<const uint8_t*>("TOY!")));
    int64_t value = 42;
    QanZStorageMemBrowse storage("TOY!", 4);
    EXPECT_FALSE(base.CheckStorage(&storage, &value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(base.CheckStorage(&storage));
    EXPECT_EQ(base.m_StorageValue, 0);
}

TEST(QanZFileFormatChecker, KeepingFormAndNewReader)
{
    ToyInput input;
    QanZFileFormatChecker& checker = input;
    QanZStorageMemBrowse good("TOY!data", 8);
    QanZStorageMemBrowse bad("JUNKdata", 8);
    EXPECT_TRUE(checker.CheckStorage(&good));
    EXPECT_EQ(checker.m_StorageValue, 8);
    // A failed check keeps the earlier value.
    EXPECT_FALSE(checker.CheckStorage(&bad));
    EXPECT_EQ(checker.m_StorageValue, 8);

    g_Destroyed = 0;
    QanZFileFormatChecker* fresh = checker.NewReader();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(fresh->GetFormatName())), "TOY");
    EXPECT_EQ(dynamic_cast<ToyInput*>(fresh)->m_Other, 7);
    delete fresh;
    EXPECT_EQ(g_Destroyed, 1);
}

} // namespace
