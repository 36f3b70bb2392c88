// The XMP binding on Exempi: packets of real JPEG, TIFF and DNG files parsed,
// changed and written back, with exiftool reading what was written; the
// library's absence and missing entry points; values of any length; results of
// refused calls.
#include "qanx/sdk/QanXSdkTiffExifXMPSDK.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "qanx/sdk/QanXSdkXMPDLL.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

constexpr const char* kNsXmp = "http://ns.adobe.com/xap/1.0/";
constexpr const char* kNsDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* kNsAux = "http://ns.adobe.com/exif/1.0/aux/";
constexpr const char* kNsXmpMM = "http://ns.adobe.com/xap/1.0/mm/";
constexpr const char* kNsStRef = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // and its NUL

// Each test starts and ends with the built-in library loaded.
class XmpBinding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QanXSdkTiffExifXMPSDK::InitLibrary(nullptr), 0); }
    void TearDown() override { QanXSdkTiffExifXMPSDK::EndLibrary(); }

    static std::unique_ptr<QanZTiffExifXMPSDK> NewXmp()
    {
        std::unique_ptr<QanZTiffExifXMPSDK> xmp(QanZTiffExifXMPSDK::Create());
        EXPECT_NE(xmp, nullptr);
        return xmp;
    }
};

std::string Get(QanZTiffExifXMPSDK& xmp, const char* ns, const char* name)
{
    QanZString value("unset");
    if (xmp.GetProperty(QanZString(ns), QanZString(name), &value, nullptr) != 0)
        return "<failed>";
    return value.GetText();
}

std::string Serialize(QanZTiffExifXMPSDK& xmp, uint32_t options = 0)
{
    uint32_t length = 0;
    EXPECT_EQ(xmp.SerializeToBuffer(nullptr, &length, options, 0, QanZString("\n"), QanZString(" "), 0), -1);
    std::string packet(length, '\0');
    EXPECT_EQ(xmp.SerializeToBuffer(packet.data(), &length, options, 0, QanZString("\n"), QanZString(" "), 0), 0);
    packet.resize(length);
    return packet;
}

std::vector<uint8_t> PacketOf(QanZTiffExif& model)
{
    QanZBufferINT8U packet;
    if (model.GetXmpPacket(packet) != 0)
        return {};
    return std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetValidCount());
}

std::string Exiftool(const std::filesystem::path& file, const std::string& tag)
{
    std::string out =
        testsupport::RunTool("exiftool -s3 -sep '|' -" + tag + " " + testsupport::ShellQuote(file.string())).output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The changes every round trip makes, and what exiftool must then read.
void Change(QanZTiffExifXMPSDK& xmp)
{
    EXPECT_EQ(xmp.SetProperty(QanZString(kNsXmp), QanZString("Rating"), QanZString("4"), 0), 0);
    EXPECT_EQ(xmp.SetProperty(QanZString(kNsXmp), QanZString("CreatorTool"), QanZString("Qan Studio 2.1 \xE2\x9C\x93"),
                              0),
              0);
    EXPECT_EQ(xmp.AppendArrayItem(QanZString(kNsDc), QanZString("subject"), QanZTiffExifXMPSDK::kPropValueIsArray,
                                  QanZString("qan-test"), 0),
              0);
}

void ExpectChanged(const std::filesystem::path& file)
{
    EXPECT_EQ(Exiftool(file, "XMP:Rating"), "4") << file;
    EXPECT_EQ(Exiftool(file, "XMP:CreatorTool"), "Qan Studio 2.1 \xE2\x9C\x93") << file;
    const std::string subjects = Exiftool(file, "XMP:Subject");
    EXPECT_NE(subjects.find("qan-test"), std::string::npos) << subjects;
}

TEST(XmpBindingHook, CreateWithoutCreatorAnswersNull)
{
    QanZTiffExifXMPSDK::SetCreator(nullptr);
    EXPECT_EQ(QanZTiffExifXMPSDK::Create(), nullptr);
}

// --- Real files -------------------------------------------------------------------------

TEST_F(XmpBinding, JpegPacketRoundTripsThroughExiftool)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(source, "jpeg/camera/exif-samples/DSCN0010.jpg");
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(source.c_str()), 0);
    const std::vector<uint8_t> packet = PacketOf(model);
    ASSERT_FALSE(packet.empty());
    auto xmp = NewXmp();
    ASSERT_EQ(xmp->ParseFromBuffer(reinterpret_cast<const char*>(packet.data()),
                                   static_cast<uint32_t>(packet.size()), 0),
              0);
    EXPECT_EQ(Get(*xmp, "http://ns.microsoft.com/photo/1.0", "Rating"), "0");
    Change(*xmp);
    const std::string written = Serialize(*xmp);

    std::vector<uint8_t> payload(kXmpSignature, kXmpSignature + sizeof kXmpSignature);
    payload.insert(payload.end(), written.begin(), written.end());
    // The file's own Exif stays; its XMP segment is replaced.
    QanZBufferINT8U exif;
    std::vector<uint8_t> file = testsupport::ReadWholeFile(source);
    std::vector<testsupport::AppSegment> segments;
    for (size_t at = 2; at + 4 < file.size() && file[at] == 0xFF && file[at + 1] != 0xDA;) {
        const size_t length = (static_cast<size_t>(file[at + 2]) << 8) | file[at + 3];
        std::vector<uint8_t> body(file.begin() + static_cast<long>(at + 4),
                                  file.begin() + static_cast<long>(at + 2 + length));
        const bool isXmp = file[at + 1] == 0xE1 && body.size() >= sizeof kXmpSignature &&
                           std::memcmp(body.data(), kXmpSignature, sizeof kXmpSignature) == 0;
        if (file[at + 1] >= 0xE0 && file[at + 1] <= 0xEF && !isXmp)
            segments.push_back({file[at + 1] - 0xE0, body});
        at += 2 + length;
    }
    segments.push_back({1, payload});
    testsupport::TempFolder folder;
    const std::filesystem::path out = folder.Path() / "xmp.jpg";
    ASSERT_TRUE(testsupport::WriteWholeFile(out, testsupport::JpegWithAppSegments(file, segments)));
    ExpectChanged(out);
    EXPECT_EQ(Exiftool(out, "EXIF:Model"), "COOLPIX P6000");

    // And the file written reads back through the model and the binding.
    QanZTiffExif again;
    ASSERT_EQ(again.ReadFile(out.c_str()), 0);
    const std::vector<uint8_t> back = PacketOf(again);
    auto reread = NewXmp();
    ASSERT_EQ(reread->ParseFromBuffer(reinterpret_cast<const char*>(back.data()), static_cast<uint32_t>(back.size()),
                                      0),
              0);
    EXPECT_EQ(Get(*reread, kNsXmp, "Rating"), "4");
}

// A TIFF structure (TIFF or DNG) whose XMLPacket is changed and written again.
void TiffRoundTrip(const std::filesystem::path& source, const char* lensWanted)
{
    const std::string sample = source.filename().string();
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(source.c_str()), 0) << sample;
    const std::vector<uint8_t> packet = PacketOf(model);
    ASSERT_FALSE(packet.empty()) << sample;
    std::unique_ptr<QanZTiffExifXMPSDK> xmp(QanZTiffExifXMPSDK::Create());
    ASSERT_NE(xmp, nullptr);
    ASSERT_EQ(xmp->ParseFromBuffer(reinterpret_cast<const char*>(packet.data()),
                                   static_cast<uint32_t>(packet.size()), 0),
              0);
    EXPECT_EQ(Get(*xmp, kNsAux, "Lens"), lensWanted) << sample;
    Change(*xmp);
    const std::string written = Serialize(*xmp);

    QanZTiffExifTag tag;
    ASSERT_EQ(tag.SetBYTE(700, reinterpret_cast<const uint8_t*>(written.data()), static_cast<int32_t>(written.size())),
              0);
    ASSERT_EQ(model.SetTag(tag, 0), 0);
    QanZBufferINT8U bytes;
    ASSERT_EQ(model.WriteToMemory(bytes), 0);
    testsupport::TempFolder folder;
    const std::filesystem::path out = folder.Path() / "xmp.tif";
    ASSERT_TRUE(testsupport::WriteWholeFile(
        out, std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetValidCount())));
    ExpectChanged(out);
    EXPECT_EQ(Exiftool(out, "XMP:Lens"), lensWanted);
}

TEST_F(XmpBinding, TiffPacketRoundTripsThroughExiftool)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(source, "tiff/16bit/sharp/tifftag-photoshop.tiff");
    TiffRoundTrip(source, "XF18-55mmF2.8-4 R LM OIS");
}

TEST_F(XmpBinding, DngPacketRoundTripsThroughExiftool)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(source, "dng/photoprism/canon_eos_6d.dng");
    TiffRoundTrip(source, "EF24-105mm f/4L IS USM");
}

TEST_F(XmpBinding, ArraysAndStructsOfARealPacket)
{
    QAN_REQUIRE_SAMPLE(source, "tiff/16bit/sharp/tifftag-photoshop.tiff");
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(source.c_str()), 0);
    const std::vector<uint8_t> packet = PacketOf(model);
    auto xmp = NewXmp();
    ASSERT_EQ(xmp->ParseFromBuffer(reinterpret_cast<const char*>(packet.data()),
                                   static_cast<uint32_t>(packet.size()), 0),
              0);
    QanZString value;
    uint32_t options = 0;
    ASSERT_EQ(xmp->GetArrayItem(QanZString(kNsDc), QanZString("creator"), 1, &value, &options), 0);
    EXPECT_STREQ(value.GetText(), "Boudewijn Vermeulen");
    ASSERT_EQ(xmp->GetStructField(QanZString(kNsXmpMM), QanZString("DerivedFrom"), QanZString(kNsStRef),
                                  QanZString("documentID"), &value, nullptr),
              0);
    EXPECT_STREQ(value.GetText(), "1441F81BC9271B5E87149256EA4E0BD1");

    QanZString subjects;
    ASSERT_EQ(xmp->CatenateArrayItems(QanZString(kNsDc), QanZString("subject"), QanZString("; "), QanZString("\""),
                                      0, &subjects),
              0);
    EXPECT_STREQ(subjects.GetText(),
                 "R+M; Zwitserland; autumn; bergen; fall; herfst; landscape; landschap; mountains; swiss");
    ASSERT_EQ(xmp->SeparateArrayItems(QanZString(kNsDc), QanZString("subject"), QanZTiffExifXMPSDK::kPropValueIsArray,
                                      QanZString("one; \"two; three\"; \"say \"\"hi\"\"\"")),
              0);
    ASSERT_EQ(xmp->GetArrayItem(QanZString(kNsDc), QanZString("subject"), 2, &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "two; three");
    ASSERT_EQ(xmp->GetArrayItem(QanZString(kNsDc), QanZString("subject"), 3, &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "say \"hi\"");
    ASSERT_EQ(xmp->CatenateArrayItems(QanZString(kNsDc), QanZString("subject"), QanZString("; "), QanZString("\""),
                                      0, &subjects),
              0);
    EXPECT_STREQ(subjects.GetText(), "one; \"two; three\"; \"say \"\"hi\"\"\"");

    EXPECT_EQ(xmp->DeleteArrayItem(QanZString(kNsDc), QanZString("subject"), 1), 0);
    ASSERT_EQ(xmp->GetArrayItem(QanZString(kNsDc), QanZString("subject"), 1, &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "two; three");
    EXPECT_EQ(xmp->DeleteArrayItem(QanZString(kNsDc), QanZString("subject"), 9), -1);
    EXPECT_EQ(xmp->SetArrayItem(QanZString(kNsDc), QanZString("subject"), 1, QanZString("first"), 0), 0);
    ASSERT_EQ(xmp->GetArrayItem(QanZString(kNsDc), QanZString("subject"), 1, &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "first");

    EXPECT_EQ(xmp->SetStructField(QanZString(kNsXmpMM), QanZString("DerivedFrom"), QanZString(kNsStRef),
                                  QanZString("documentID"), QanZString("xmp.did:qan"), 0),
              0);
    ASSERT_EQ(xmp->GetStructField(QanZString(kNsXmpMM), QanZString("DerivedFrom"), QanZString(kNsStRef),
                                  QanZString("documentID"), &value, nullptr),
              0);
    EXPECT_STREQ(value.GetText(), "xmp.did:qan");
    EXPECT_EQ(xmp->DeleteStructField(QanZString(kNsXmpMM), QanZString("DerivedFrom"), QanZString(kNsStRef),
                                     QanZString("documentID")),
              0);
    value = "kept";
    EXPECT_EQ(xmp->GetStructField(QanZString(kNsXmpMM), QanZString("DerivedFrom"), QanZString(kNsStRef),
                                  QanZString("documentID"), &value, nullptr),
              -1);
    EXPECT_STREQ(value.GetText(), "kept");
}

// A model whose XMLPacket (700) holds the packet.
void SetPacket(QanZTiffExif& model, const std::string& packet)
{
    if (model.GetIFDCount() < 1) {
        ASSERT_EQ(model.InsertIFD(QanZTiffExifIFD(), -1), 0);
    }
    QanZTiffExifTag tag;
    ASSERT_EQ(tag.SetBYTE(700, reinterpret_cast<const uint8_t*>(packet.data()), static_cast<int32_t>(packet.size())),
              0);
    ASSERT_EQ(model.SetTag(tag, 0), 0);
}

TEST_F(XmpBinding, XmpLensReadsThroughTheLibrary)
{
    QAN_REQUIRE_SAMPLE(source, "dng/photoprism/canon_eos_6d.dng");
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(source.c_str()), 0);
    QanZString lens;
    ASSERT_EQ(model.GetXmpLens(lens), 0);
    EXPECT_STREQ(lens.GetText(), "EF24-105mm f/4L IS USM");

    // Only a real XML parser reads a text in a CDATA section.
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                               "rdf:about='' xmlns:aux='http://ns.adobe.com/exif/1.0/aux/'><aux:Lens><![CDATA[A "
                               "& B 50mm]]></aux:Lens></rdf:Description></rdf:RDF></x:xmpmeta>";
    QanZTiffExif made;
    SetPacket(made, packet);
    lens = "kept";
    ASSERT_EQ(made.GetXmpLens(lens), 0);
    EXPECT_STREQ(lens.GetText(), "A & B 50mm");
    // Without the library the built-in reader does what it can.
    QanXSdkTiffExifXMPSDK::EndLibrary();
    lens = "kept";
    EXPECT_EQ(made.GetXmpLens(lens), -1);
    EXPECT_STREQ(lens.GetText(), "kept");
    ASSERT_EQ(model.GetXmpLens(lens), 0);
    EXPECT_STREQ(lens.GetText(), "EF24-105mm f/4L IS USM");
}

// --- Values, results and namespaces -------------------------------------------------------

TEST_F(XmpBinding, ValuesOfAnyLengthComeThrough)
{
    auto xmp = NewXmp();
    for (size_t length : {size_t{0}, size_t{1023}, size_t{1024}, size_t{5000}, size_t{70000}}) {
        const std::string text(length, 'x');
        ASSERT_EQ(xmp->SetProperty(QanZString(kNsDc), QanZString("source"), QanZString(text.c_str()), 0), 0);
        EXPECT_EQ(Get(*xmp, kNsDc, "source"), text) << length;
    }
}

TEST_F(XmpBinding, RefusedCallsReportFailure)
{
    auto xmp = NewXmp();
    // A namespace nobody registered cannot hold a property.
    EXPECT_EQ(xmp->SetProperty(QanZString("http://example.com/unknown/"), QanZString("A"), QanZString("1"), 0), -1);
    EXPECT_EQ(xmp->DeleteArrayItem(QanZString(kNsDc), QanZString("subject"), 1), -1);
    const char broken[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF";
    EXPECT_EQ(xmp->ParseFromBuffer(broken, sizeof broken - 1, 0), -1);
    EXPECT_EQ(Get(*xmp, kNsXmp, "Rating"), "<failed>");
    char small[8];
    uint32_t length = sizeof small;
    EXPECT_EQ(xmp->SerializeToBuffer(small, &length, 0, 0, QanZString("\n"), QanZString(" "), 0), -1);
    EXPECT_GT(length, sizeof small);
}

TEST_F(XmpBinding, ParseReplacesTheData)
{
    auto xmp = NewXmp();
    ASSERT_EQ(xmp->SetProperty(QanZString(kNsXmp), QanZString("Label"), QanZString("old"), 0), 0);
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                               "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/>"
                               "</rdf:RDF></x:xmpmeta>";
    ASSERT_EQ(xmp->ParseFromBuffer(packet.data(), static_cast<uint32_t>(packet.size()), 0), 0);
    EXPECT_EQ(Get(*xmp, kNsXmp, "Rating"), "3");
    EXPECT_EQ(Get(*xmp, kNsXmp, "Label"), "<failed>");
}

TEST_F(XmpBinding, Namespaces)
{
    auto xmp = NewXmp();
    QanZString prefix;
    ASSERT_EQ(xmp->RegisterNamespace(QanZString("http://ns.example.com/qan/1.0/"), QanZString("qan"), &prefix), 0);
    EXPECT_EQ(std::string(prefix.GetText()).rfind("qan", 0), 0u) << prefix.GetText();
    ASSERT_EQ(xmp->GetNamespacePrefix(QanZString(kNsDc), &prefix), 0);
    EXPECT_EQ(std::string(prefix.GetText()).rfind("dc", 0), 0u) << prefix.GetText();
    QanZString uri;
    ASSERT_EQ(xmp->GetNamespaceURI(QanZString("xmp"), &uri), 0);
    EXPECT_STREQ(uri.GetText(), kNsXmp);
    EXPECT_EQ(xmp->GetNamespaceURI(QanZString("nosuchprefix"), &uri), -1);
    EXPECT_EQ(xmp->SetProperty(QanZString("http://ns.example.com/qan/1.0/"), QanZString("Mark"), QanZString("1"), 0),
              0);
}

TEST_F(XmpBinding, SystemCodePageValues)
{
    auto xmp = NewXmp();
    xmp->SetCodePage(QanZString::kCodePageAnsi);
    EXPECT_EQ(xmp->GetCodePage(), QanZString::kCodePageAnsi);
    // A marked-Unicode value goes to the library as UTF-8.
    QanZString marked;
    ASSERT_EQ(QanZUnicode::MakeEncodedString(&marked, u"caf\u00E9 \u5199\u771F"), 0);
    ASSERT_EQ(xmp->SetProperty(QanZString(kNsXmp), QanZString("Label"), marked, 0), 0);
    QanZString value;
    ASSERT_EQ(xmp->GetProperty(QanZString(kNsXmp), QanZString("Label"), &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "caf\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F");
    EXPECT_EQ(value.GetCodePage(), QanZString::kCodePageAnsi);
    // Code pages the binding does not know get no values.
    xmp->SetCodePage(932);
    value = "kept";
    EXPECT_EQ(xmp->GetProperty(QanZString(kNsXmp), QanZString("Label"), &value, nullptr), -1);
    EXPECT_STREQ(value.GetText(), "kept");
}

// --- The library's state ------------------------------------------------------------------

void* NoInitialize(const char* name)
{
    return std::strcmp(name, "QanXSdkXMPDLL_Initialize") == 0 ? nullptr : QanXSdkXMPDLLFunction(name);
}

bool InitializeFails()
{
    return false;
}

void* FailingInitialize(const char* name)
{
    return std::strcmp(name, "QanXSdkXMPDLL_Initialize") == 0 ? reinterpret_cast<void*>(&InitializeFails)
                                                               : QanXSdkXMPDLLFunction(name);
}

void* NoSetProperty(const char* name)
{
    return std::strcmp(name, "QanXSdkXMPDLL_SetProperty") == 0 ? nullptr : QanXSdkXMPDLLFunction(name);
}

TEST(XmpLibrary, WithoutTheLibraryFileEverythingFails)
{
    testsupport::TempFolder folder;
    QanYPathSpecDirA directory;
    ASSERT_EQ(directory.SetPathW(std::u16string(folder.Path().u16string())), 0);
    EXPECT_EQ(QanXSdkTiffExifXMPSDK::InitLibrary(&directory), -1);
    std::unique_ptr<QanZTiffExifXMPSDK> xmp(QanZTiffExifXMPSDK::Create());
    ASSERT_NE(xmp, nullptr);
    EXPECT_FALSE(xmp->IsAvailable());
    QanZString value("kept");
    EXPECT_EQ(xmp->GetProperty(QanZString(kNsXmp), QanZString("Rating"), &value, nullptr), -1);
    EXPECT_STREQ(value.GetText(), "kept");
    EXPECT_EQ(xmp->SetProperty(QanZString(kNsXmp), QanZString("Rating"), QanZString("1"), 0), -1);
    QanXSdkTiffExifXMPSDK::EndLibrary();
}

TEST(XmpLibrary, InitialisationThatFailsLeavesItUnavailable)
{
    EXPECT_EQ(QanXSdkTiffExifXMPSDK::InitLibraryFrom(&NoInitialize), -1);
    {
        std::unique_ptr<QanZTiffExifXMPSDK> xmp(QanZTiffExifXMPSDK::Create());
        ASSERT_NE(xmp, nullptr);
        EXPECT_FALSE(xmp->IsAvailable());
    }
    EXPECT_EQ(QanXSdkTiffExifXMPSDK::InitLibraryFrom(&FailingInitialize), -1);
    std::unique_ptr<QanZTiffExifXMPSDK> xmp(QanZTiffExifXMPSDK::Create());
    EXPECT_FALSE(xmp->IsAvailable());
    xmp.reset();
    QanXSdkTiffExifXMPSDK::EndLibrary();
}

TEST(XmpLibrary, AMissingEntryPointFailsOnlyItsOperation)
{
    ASSERT_EQ(QanXSdkTiffExifXMPSDK::InitLibraryFrom(&NoSetProperty), 0);
    std::unique_ptr<QanZTiffExifXMPSDK> xmp(QanZTiffExifXMPSDK::Create());
    ASSERT_NE(xmp, nullptr);
    EXPECT_TRUE(xmp->IsAvailable());
    EXPECT_EQ(xmp->SetProperty(QanZString(kNsXmp), QanZString("Rating"), QanZString("1"), 0), -1);
    EXPECT_EQ(xmp->AppendArrayItem(QanZString(kNsDc), QanZString("subject"), QanZTiffExifXMPSDK::kPropValueIsArray,
                                   QanZString("a"), 0),
              0);
    xmp.reset();
    QanXSdkTiffExifXMPSDK::EndLibrary();
}

TEST(XmpLibrary, AfterTheEndEveryOperationFails)
{
    ASSERT_EQ(QanXSdkTiffExifXMPSDK::InitLibrary(nullptr), 0);
    std::unique_ptr<QanZTiffExifXMPSDK> xmp(QanZTiffExifXMPSDK::Create());
    ASSERT_EQ(xmp->SetProperty(QanZString(kNsXmp), QanZString("Rating"), QanZString("1"), 0), 0);
    QanXSdkTiffExifXMPSDK::EndLibrary();
    EXPECT_FALSE(xmp->IsAvailable());
    QanZString value("kept");
    EXPECT_EQ(xmp->GetProperty(QanZString(kNsXmp), QanZString("Rating"), &value, nullptr), -1);
    EXPECT_EQ(xmp->ParseFromBuffer("x", 1, 0), -1);
    // Deleting the object now calls nothing in the ended library.
    xmp.reset();
    // The library starts again.
    ASSERT_EQ(QanXSdkTiffExifXMPSDK::InitLibrary(nullptr), 0);
    xmp.reset(QanZTiffExifXMPSDK::Create());
    EXPECT_EQ(xmp->SetProperty(QanZString(kNsXmp), QanZString("Rating"), QanZString("2"), 0), 0);
    EXPECT_EQ(Get(*xmp, kNsXmp, "Rating"), "2");
    xmp.reset();
    QanXSdkTiffExifXMPSDK::EndLibrary();
}

} // namespace
