#include "qanbasiclibs/qanz/metadata/QanZRegex.h"

#include <gtest/gtest.h>

#include <memory>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZStringList.h"

namespace {

class Fixed : public QanZRegex {
public:
    void SetPattern(const QanZString&) override {}
    bool Search(const QanZString&, bool, int32_t* position, QanZStringList* results) override
    {
        results->AddTail("fixed");
        *position += 1;
        return true;
    }
};

QanZRegex* MakeFixed()
{
    return new Fixed;
}

TEST(QanZRegex, CreateAnswersTheRegisteredCreator)
{
    QanZRegex::SetCreator(nullptr);
    EXPECT_EQ(QanZRegex::Create(), nullptr);
    QanZRegex::SetCreator(&MakeFixed);
    std::unique_ptr<QanZRegex> regex(QanZRegex::Create());
    ASSERT_NE(regex, nullptr);
    int32_t position = 0;
    QanZStringList results;
    EXPECT_TRUE(regex->Search(QanZString("x"), false, &position, &results));
    EXPECT_EQ(position, 1);
    QanZRegex::SetCreator(nullptr);
    EXPECT_EQ(QanZRegex::Create(), nullptr);
}

} // namespace
