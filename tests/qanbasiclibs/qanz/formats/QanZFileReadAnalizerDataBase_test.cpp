#include "qanbasiclibs/qanz/formats/QanZFileReadAnalizerDataBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qanbasiclibs/qany/storage/QanYStorageFile.h"
#include "tests/support/TestData.h"

namespace {

using Holder = QanZObjContainer<QanZFileReadAnalizer>;

std::string Text(const QanZStringEx2& s)
{
    return std::string(static_cast<const char*>(s));
}

TEST(QanZFileReadAnalizerDataBase, OneAnalyserPerKeyInByteOrder)
{
    QanZFileReadAnalizerDataBase db;
    Holder a, b, c;
    ASSERT_EQ(db.GetAnalizer("ReadImg-X-Y", &a, 524288), 0);
    // The second request shares the analyser; its block size is ignored.
    ASSERT_EQ(db.GetAnalizer("ReadImg-X-Y", &b, 65536), 0);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(b->GetBlockSize(), 524288);
    EXPECT_EQ(db.GetAnalizer("New", nullptr, 65536), -1);
    EXPECT_EQ(db.GetCount(), 1);
    const char* keys[] = {"readImg-a", "OpenImg-Z", "OpenImg-", "ReadImg-X", "OpenImg-z"};
    for (const char* key : keys)
        ASSERT_EQ(db.GetAnalizer(key, &c, 65536), 0);
    std::vector<std::string> order;
    for (int32_t i = 0; i < db.GetCount(); ++i)
        order.push_back(std::string(static_cast<QanZFileReadAnalizerDataBase::Element*>(db.m_List.GetAt(i))->GetKey()));
    EXPECT_EQ(order, (std::vector<std::string>{"OpenImg-", "OpenImg-Z", "OpenImg-z", "ReadImg-X", "ReadImg-X-Y",
                                               "readImg-a"}));
}

TEST(QanZFileReadAnalizerDataBase, DumpListsKeysWithReadBlocks)
{
    QanZFileReadAnalizerDataBase db;
    QanZStringEx2 text;
    EXPECT_EQ(db.Dump(nullptr), -1);
    EXPECT_EQ(db.Dump(&text), 0);
    EXPECT_EQ(Text(text), "");
    Holder read, unread, other;
    ASSERT_EQ(db.GetAnalizer("ReadImg-R-C", &read, 65536), 0);
    ASSERT_EQ(db.GetAnalizer("OpenImg-R", &unread, 65536), 0);
    ASSERT_EQ(db.GetAnalizer("OpenImg-Q", &other, 65536), 0);
    unread->BeginAnalyze(100000);
    QanZFileReadAnalizer log(65536);
    log.BeginAnalyze(200000);
    log.LogRead(70000, 100);
    ASSERT_EQ(read->Merge(&log), 0);
    other->BeginAnalyze(100000);
    other->LogRead(0, 10);
    EXPECT_EQ(db.Dump(&text), 2);
    QanZStringEx2 first, second;
    ASSERT_EQ(other->Dump(&first), 0);
    ASSERT_EQ(read->Dump(&second), 0);
    EXPECT_EQ(Text(text), "CameraName=OpenImg-Q\n" + Text(first) + "CameraName=ReadImg-R-C\n" + Text(second));
}

TEST(QanZFileReadAnalizerDataBase, StoragesTeachTheSharedAnalyser)
{
    // A file read through a storage attached to a key leaves its record in the
    // key's analyser; the next file read the same way is told where to read.
    testsupport::TempFolder folder;
    const std::string path = (folder / "image.raw").string();
    testsupport::WriteWholeFile(path, std::vector<uint8_t>(300000, 7));
    const QanZString name(path.c_str());
    const char* key = "ReadImg-QanZFileReadAnalizerDataBaseTest-Camera";
    {
        QanYStorageFile file(&name);
        ASSERT_EQ(QanZFileReadAnalizerDataBase::AttachStorage(&file, key, 65536), 0);
        ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
        char bytes[16];
        ASSERT_EQ(file.SeekImpl(200000, 1), 0);
        ASSERT_EQ(file.ReadBytes(bytes, 16), 0);
        ASSERT_EQ(file.SeekImpl(70000, 1), 0);
        ASSERT_EQ(file.ReadBytes(bytes, 16), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    Holder shared;
    ASSERT_EQ(QanZFileReadAnalizerDataBase::Global().GetAnalizer(key, &shared, 65536), 0);
    ASSERT_GE(shared->GetBlockCount(), 4);
    EXPECT_EQ(shared->GetBlock(3)->Start, 200000 - 3 * 65536);
    EXPECT_EQ(shared->GetBlock(3)->Nxt[0].Block, 1);
    QanZStringEx2 text;
    EXPECT_GE(QanZFileReadAnalizerDataBase::DumpGlobal(&text), 1);
    EXPECT_NE(Text(text).find(std::string("CameraName=") + key + "\nBlockSize=65536\n"), std::string::npos);
    // A null key is "Default"; a null storage is refused.
    {
        QanYStorageFile file(&name);
        ASSERT_EQ(QanZFileReadAnalizerDataBase::AttachStorage(&file, nullptr, 65536), 0);
    }
    EXPECT_EQ(QanZFileReadAnalizerDataBase::Global().m_List.Find("Default") >= 0, true);
    EXPECT_EQ(QanZFileReadAnalizerDataBase::AttachStorage(nullptr, key, 65536), -1);
}

} // namespace
