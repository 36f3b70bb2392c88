#include "qanbasiclibs/qanz/math/QanZObject.h"

#include <gtest/gtest.h>

namespace {

class Thing : public QanZObject {
public:
    uint32_t GetClassTag() const override { return QanZMakeTag('T', 'H', 'N', 'G'); }
};

class Creator : public QanZObjectCreator {
public:
    QanZObject* CreateObject(uint32_t classTag) override
    {
        ++m_Calls;
        return classTag == QanZMakeTag('T', 'H', 'N', 'G') ? new Thing : nullptr;
    }
    int m_Calls = 0;
};

} // namespace

TEST(QanZObject, TagsAndCreator)
{
    EXPECT_EQ(QanZObject::kKindTagObject, 1515143754u);
    EXPECT_EQ(QanZMakeTag('A', 'R', 'E', 'Z'), 1095910746u);
    EXPECT_EQ(QanZMakeTag('Z', 'R', 'E', 'C'), 1515341123u);
    EXPECT_EQ(QanZMakeTag('A', 'R', 'E', 'A'), 1095910721u);

    EXPECT_EQ(QanZObject::SetCreator(nullptr), nullptr);
    EXPECT_EQ(QanZObject::Create(QanZMakeTag('T', 'H', 'N', 'G')), nullptr);
    Creator creator;
    EXPECT_EQ(QanZObject::SetCreator(&creator), nullptr);
    QanZObject* made = QanZObject::Create(QanZMakeTag('T', 'H', 'N', 'G'));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKindTag(), QanZObject::kKindTagObject);
    EXPECT_EQ(made->GetAttribute(), 0);
    delete made;
    EXPECT_EQ(QanZObject::Create(1), nullptr);
    EXPECT_EQ(creator.m_Calls, 2);
    EXPECT_EQ(QanZObject::SetCreator(nullptr), &creator);
    EXPECT_EQ(QanZObject::Create(QanZMakeTag('T', 'H', 'N', 'G')), nullptr);
    EXPECT_EQ(creator.m_Calls, 2);
}
