// Engine state for the image-server tests: the TCCB host in a temporary folder
// (work containers live in its default section), the thread service the threaded
// stages use, and the prototype image information and Exif object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qane/engine/QanE.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace {

class QaneEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/qanetestXXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_Folder = made;
        constexpr int64_t kMiB = 1024 * 1024;
        QanXTccbHost::SetShowMessages(false);
        ASSERT_EQ(QanXTccbHost::Init(static_cast<int32_t>(512 * kMiB), 0, m_Folder.c_str(), false, true, 2048 * kMiB,
                                     65536, -1),
                  0);
        ASSERT_EQ(QanXTccbHost::StartThreadService(static_cast<uint32_t>(2 * QanYGetProcessorCount() + 8)), 0);
        ASSERT_EQ(QanE::Init(nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        QanE::End();
        QanXTccbHost::EndThreadService();
        QanXTccbHost::End();
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }

private:
    std::string m_Folder;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QaneEnvironment);

} // namespace
