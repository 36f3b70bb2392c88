#include "cam3/qanbh/jpeg/QanBHError.h"

#include <gtest/gtest.h>

namespace {

TEST(QanBHError, ThrowCopiesKindAndCodeIntoTheBaseType)
{
    struct Case {
        QanBHError error;
        int32_t kind;
        int32_t marker;
    } cases[] = {{QanBHJXERR(kJpegErrFrame), QanBHError::kKindError, -1},
                 {QanBHJXPROBLEM(kJpegProblemEndOfData), QanBHError::kKindProblem, -1},
                 {QanBHJXMARKER(0xD3), QanBHError::kKindMarker, 0xD3}};
    for (const Case& c : cases) {
        bool derivedCaught = false;
        try {
            try {
                QanBHError::Throw(c.error);
            } catch (const QanBHJXERR&) {
                derivedCaught = true;
            } catch (const QanBHJXMARKER&) {
                derivedCaught = true;
            }
        } catch (const QanBHError& e) {
            EXPECT_EQ(e.m_Code, c.error.m_Code);
            EXPECT_EQ(e.m_Kind, c.kind);
            EXPECT_EQ(e.GetMarker(), c.marker);
        }
        EXPECT_FALSE(derivedCaught);
    }
}

TEST(QanBHError, OnlyDataEndsAndSourceFailuresEndADecode)
{
    EXPECT_TRUE(QanBHJXPROBLEM(kJpegProblemEndOfData).EndsDecode());
    EXPECT_TRUE(QanBHJXPROBLEM(kJpegProblemMarkerSearch).EndsDecode());
    EXPECT_TRUE(QanBHJXPROBLEM(kJpegProblemSourceStatus1).EndsDecode());
    EXPECT_TRUE(QanBHJXPROBLEM(kJpegProblemSourceFailed).EndsDecode());
    EXPECT_FALSE(QanBHJXPROBLEM(kJpegProblemAcIndex).EndsDecode());
    EXPECT_FALSE(QanBHJXERR(kJpegProblemEndOfData).EndsDecode());
}

} // namespace
