#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"

namespace {

using T = QanZTiffExifTypeDefine;

QanZTiffExifIFD IFDWith(uint16_t id, int32_t v)
{
    QanZTiffExifIFD ifd;
    QanZTiffExifTag tag;
    tag.SetSHORT(id, v);
    ifd.SetTag(tag);
    return ifd;
}

int32_t FirstValue(QanZTiffExifIFDList& list, int32_t index)
{
    int32_t v = -1;
    list.GetAt(index)->tags.GetAt(0)->GetValueAsInt(&v, 0);
    return v;
}

// The three list operations and the list they work on, for each of the five lists.
struct ListOps {
    const char* name;
    int16_t (QanZTiffExif::*copyOut)(QanZTiffExifIFD&, int32_t);
    int16_t (QanZTiffExif::*replace)(const QanZTiffExifIFD&, int32_t);
    int16_t (QanZTiffExif::*insert)(const QanZTiffExifIFD&, int32_t);
    QanZTiffExifIFDList QanZTiffExif::*list;
};

const ListOps kLists[] = {
    {"main", &QanZTiffExif::CopyIFD, &QanZTiffExif::SetIFD, &QanZTiffExif::InsertIFD, &QanZTiffExif::m_MainIFDs},
    {"Exif", &QanZTiffExif::CopyExifIFD, &QanZTiffExif::SetExifIFD, &QanZTiffExif::InsertExifIFD,
     &QanZTiffExif::m_ExifIFDs},
    {"Interoperability", &QanZTiffExif::CopyInteroperabilityIFD, &QanZTiffExif::SetInteroperabilityIFD,
     &QanZTiffExif::InsertInteroperabilityIFD, &QanZTiffExif::m_InteropIFDs},
    {"sub-IFD", &QanZTiffExif::CopySubIFD, &QanZTiffExif::SetSubIFD, &QanZTiffExif::InsertSubIFD,
     &QanZTiffExif::m_SubIFDs},
    {"GPS", &QanZTiffExif::CopyGPSIFD, &QanZTiffExif::SetGPSIFD, &QanZTiffExif::InsertGPSIFD,
     &QanZTiffExif::m_GPSIFDs},
};

TEST(QanZTiffExif, FreshModelDefaults)
{
    QanZTiffExif model;
    EXPECT_EQ(model.GetFileKind(), -1);
    EXPECT_EQ(model.GetMakerDataKind(), -1);
    EXPECT_TRUE(model.GetMakerNotePass());
    EXPECT_FALSE(model.HasSecondSubIFDData());
    EXPECT_TRUE(model.m_bBigEndian);
    EXPECT_TRUE(model.m_bTiff);
    EXPECT_EQ(model.m_nMagicNumber, 42);
    EXPECT_EQ(model.m_nJpegStart, -1);
    EXPECT_EQ(model.m_nExifSegmentStart, -1);
    EXPECT_EQ(model.m_nExifSegmentLength, -1);
    EXPECT_EQ(model.m_MainIFDs.GetCount(), 0);
    EXPECT_EQ(model.m_pIptc, nullptr);
    EXPECT_TRUE(model.GetMakerNoteObject()->IsEmpty());

    model.SetFileKind(QanZTiffExif::kFileKindDng);
    model.SetMakerDataKind(QanZTiffExif::kMakerDataDngTorvex);
    model.SetMakerNotePass(false);
    EXPECT_EQ(model.GetFileKind(), 120);
    EXPECT_EQ(model.GetMakerDataKind(), 243);
    EXPECT_FALSE(model.GetMakerNotePass());
}

TEST(QanZTiffExif, ListOperationsCheckIndexesAndWorkOnCopies)
{
    for (const ListOps& ops : kLists) {
        SCOPED_TRACE(ops.name);
        QanZTiffExif model;
        QanZTiffExifIFDList& list = model.*ops.list;
        ASSERT_EQ((model.*ops.insert)(IFDWith(1, 10), -1), 0); // append into an empty list
        ASSERT_EQ((model.*ops.insert)(IFDWith(1, 20), -1), 0);
        ASSERT_EQ((model.*ops.insert)(IFDWith(1, 5), 0), 0); // in front
        ASSERT_EQ(list.GetCount(), 3);
        EXPECT_EQ(FirstValue(list, 0), 5);
        EXPECT_EQ(FirstValue(list, 1), 10);
        EXPECT_EQ(FirstValue(list, 2), 20);
        ASSERT_EQ((model.*ops.insert)(IFDWith(1, 30), 3), 0); // at count: appended
        EXPECT_EQ(FirstValue(list, 3), 30);
        EXPECT_EQ((model.*ops.insert)(IFDWith(1, 40), 5), -1);
        EXPECT_EQ((model.*ops.insert)(IFDWith(1, 40), -2), -1);
        EXPECT_EQ(list.GetCount(), 4);

        QanZTiffExifIFD out;
        EXPECT_EQ((model.*ops.copyOut)(out, 4), -1);
        EXPECT_EQ((model.*ops.copyOut)(out, -1), -1);
        ASSERT_EQ((model.*ops.copyOut)(out, 1), 0);
        out.SetTag(IFDWith(1, 99).tags.GetAt(0)[0]);
        EXPECT_EQ(FirstValue(list, 1), 10); // the model keeps its own IFD

        EXPECT_EQ((model.*ops.replace)(out, 4), -1);
        ASSERT_EQ((model.*ops.replace)(out, 1), 0);
        EXPECT_EQ(FirstValue(list, 1), 99);
        out.SetTag(IFDWith(1, 7).tags.GetAt(0)[0]);
        EXPECT_EQ(FirstValue(list, 1), 99);

        // Inserting one of the list's own IFDs inserts a copy of it.
        ASSERT_EQ((model.*ops.insert)(*list.GetAt(0), -1), 0);
        EXPECT_EQ(FirstValue(list, 4), 5);
    }
}

TEST(QanZTiffExif, CopyValuesAndCopyConstructionAreDeep)
{
    QanZTiffExif source;
    source.SetFileKind(100);
    source.SetMakerDataKind(242);
    source.m_bBigEndian = false;
    source.m_nMagicNumber = 43;
    source.m_nJpegStart = 2;
    source.m_nTiffHeaderOffset = 12;
    source.m_bThumbnailEnabled = true;
    source.m_Thumbnail.Alloc(10, true);
    source.m_LensSpec[0] = 24.0;
    source.InsertIFD(IFDWith(274, 6), -1);
    source.InsertExifIFD(IFDWith(37377, 8), -1);
    source.InsertGPSIFD(IFDWith(5, 1), -1);
    source.m_pIptc = new QanZIptcRecord();
    auto* dataset = new QanZIptcElem();
    dataset->record = 2;
    dataset->dataset = 120;
    dataset->SetText("caption");
    source.m_pIptc->Add(dataset);
    QanZBufferINT8U strip;
    strip.Alloc(3, true);
    source.SetSecondSubIFDData(true, strip, IFDWith(273, 0));
    auto* makerNote = new QanZTiffExif();
    source.m_MakerNoteObject.Set(makerNote, 0);

    QanZTiffExif constructed(source);
    EXPECT_EQ(constructed.GetFileKind(), 100);
    EXPECT_EQ(constructed.GetMakerDataKind(), 242);
    EXPECT_EQ(constructed.m_LensSpec[0], 0.0); // not part of a copy

    QanZTiffExif values;
    values.m_LensSpec[0] = 50.0;
    values.InsertSubIFD(IFDWith(1, 1), -1);
    ASSERT_EQ(values.CopyValues(source), 0);
    EXPECT_EQ(values.GetFileKind(), -1);
    EXPECT_EQ(values.GetMakerDataKind(), -1);
    EXPECT_EQ(values.m_LensSpec[0], 50.0); // left as it was
    EXPECT_EQ(values.m_SubIFDs.GetCount(), 0); // emptied like the source's

    for (QanZTiffExif* copy : {&constructed, &values}) {
        EXPECT_FALSE(copy->m_bBigEndian);
        EXPECT_EQ(copy->m_nMagicNumber, 43);
        EXPECT_EQ(copy->m_nJpegStart, 2);
        EXPECT_EQ(copy->m_nTiffHeaderOffset, 12);
        EXPECT_EQ(copy->m_Thumbnail.GetCount(), 10);
        EXPECT_NE(copy->m_Thumbnail.GetData(), source.m_Thumbnail.GetData());
        EXPECT_EQ(FirstValue(copy->m_MainIFDs, 0), 6);
        EXPECT_EQ(FirstValue(copy->m_ExifIFDs, 0), 8);
        EXPECT_EQ(copy->m_GPSIFDs.GetCount(), 1);
        EXPECT_TRUE(copy->HasSecondSubIFDData());
        EXPECT_EQ(copy->m_SubIFDImage.GetCount(), 3);
        EXPECT_EQ(copy->m_SubIFDImageIFD.entryCount, 1);
        EXPECT_EQ(copy->m_MakerNoteObject.Get(), makerNote); // shared
        ASSERT_NE(copy->m_pIptc, nullptr);
        EXPECT_NE(copy->m_pIptc, source.m_pIptc);
    }
    source.m_pIptc->RemoveAll();
    delete source.m_pIptc;
    source.m_pIptc = nullptr;
    ASSERT_EQ(values.m_pIptc->GetCount(), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(values.m_pIptc->GetAt(0)->data), "caption");

    // A second CopyValues releases the record it held.
    ASSERT_EQ(values.CopyValues(source), 0);
    EXPECT_EQ(values.m_pIptc, nullptr);
    EXPECT_EQ(values.CopyValues(values), 0);
}

TEST(QanZTiffExif, CloneIsAnIndependentModel)
{
    QanZTiffExif source;
    source.InsertIFD(IFDWith(256, 640), -1);
    QanZTiffExif* clone = source.Clone();
    ASSERT_NE(clone, nullptr);
    source.SetIFD(IFDWith(256, 320), 0);
    EXPECT_EQ(FirstValue(clone->m_MainIFDs, 0), 640);
    delete clone;
}

TEST(QanZTiffExif, ImageSizeTagsNeverWrapAt16Bits)
{
    QanZTiffExif model;
    model.InsertIFD(IFDWith(256, 4000), -1);
    model.InsertSubIFD(QanZTiffExifIFD(), -1);

    ASSERT_EQ(model.SetImageWidth(6000, 0, false), 0);
    QanZTiffExifTag tag;
    model.m_MainIFDs.GetAt(0)->FindTag(&tag, 256, nullptr);
    EXPECT_EQ(tag.type, T::kTypeSHORT);
    ASSERT_EQ(model.SetImageWidth(70000, 0, false), 0); // would be 4464 as a SHORT
    model.m_MainIFDs.GetAt(0)->FindTag(&tag, 256, nullptr);
    EXPECT_EQ(tag.type, T::kTypeLONG);
    EXPECT_EQ(model.m_MainIFDs.GetAt(0)->GetImageWidth(), 70000);

    ASSERT_EQ(model.SetImageLength(300, 0, true), 0); // absent: a LONG in sub-IFD 0
    model.m_SubIFDs.GetAt(0)->FindTag(&tag, 257, nullptr);
    EXPECT_EQ(tag.type, T::kTypeLONG);
    EXPECT_EQ(model.m_SubIFDs.GetAt(0)->GetImageLength(), 300);

    EXPECT_EQ(model.SetImageWidth(0, 0, false), -1);
    EXPECT_EQ(model.SetImageWidth(10, 1, false), -1);
    EXPECT_EQ(model.SetImageWidth(10, -1, true), -1);
    QanZTiffExifTag rational;
    rational.SetRATIONAL(257, 1, 1);
    model.m_MainIFDs.GetAt(0)->SetTag(rational);
    EXPECT_EQ(model.SetImageLength(10, 0, false), -1);
    EXPECT_EQ(model.m_MainIFDs.GetAt(0)->GetImageLength(), 1);
}

// --- The tag id set ------------------------------------------------------------------

std::vector<int32_t> Ids(QanZTiffExif::QanZTiffExifTagList& set)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < set.GetCount(); ++i)
        out.push_back(*set.GetAt(i));
    return out;
}

TEST(QanZTiffExifTagList, InsertFindRemove)
{
    QanZTiffExif::QanZTiffExifTagList set;
    int32_t where = -9;
    EXPECT_EQ(set.Find(4, &where), -1);
    EXPECT_EQ(where, 0);
    EXPECT_EQ(set.Insert(5), 0);
    EXPECT_EQ(set.Insert(1), 0);
    EXPECT_EQ(set.Insert(3), 1);
    EXPECT_EQ(set.Insert(3), -1);
    EXPECT_EQ(Ids(set), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(set.Find(4, &where), -1);
    EXPECT_EQ(where, 2);
    EXPECT_EQ(set.Find(1, nullptr), 0);
    EXPECT_FALSE(set.Remove(2));
    EXPECT_EQ(Ids(set), (std::vector<int32_t>{1, 3, 5}));

    const int32_t drop[] = {1, 2, 5};
    EXPECT_EQ(set.RemoveAll(drop, 3), 1);
    EXPECT_EQ(Ids(set), (std::vector<int32_t>{3}));
    const int32_t add[] = {-7, 9, 3};
    EXPECT_EQ(set.AddAll(add, 3), 3);
    EXPECT_EQ(set.AddAll(set), 3);
    EXPECT_EQ(Ids(set), (std::vector<int32_t>{-7, 3, 9}));
    EXPECT_EQ(set.RemoveAll(set), 0);
}

TEST(QanZTiffExifTagList, AgreesWithAnOrderedSet)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32_t> id(-50, 50);
    QanZTiffExif::QanZTiffExifTagList set;
    QanZTiffExif::QanZTiffExifTagList other;
    std::set<int32_t> reference;
    std::set<int32_t> otherReference;
    for (int step = 0; step < 2000; ++step) {
        const int32_t v = id(random);
        switch (random() % 5) {
        case 0:
        case 1:
            EXPECT_EQ(set.Insert(v) >= 0, reference.insert(v).second);
            break;
        case 2:
            EXPECT_EQ(set.Remove(v), reference.erase(v) == 1);
            break;
        case 3:
            other.Insert(v);
            otherReference.insert(v);
            if (random() % 2) {
                set.AddAll(other);
                reference.insert(otherReference.begin(), otherReference.end());
            } else {
                set.RemoveAll(other);
                for (int32_t x : otherReference)
                    reference.erase(x);
            }
            break;
        default: {
            int32_t where = -1;
            const int32_t found = set.Find(v, &where);
            const auto it = reference.lower_bound(v);
            const auto index = static_cast<int32_t>(std::distance(reference.begin(), it));
            if (it != reference.end() && *it == v) {
                EXPECT_EQ(found, index);
            } else {
                EXPECT_EQ(found, -1);
                EXPECT_EQ(where, index);
            }
        }
        }
    }
    EXPECT_EQ(Ids(set), std::vector<int32_t>(reference.begin(), reference.end()));
}

} // namespace
