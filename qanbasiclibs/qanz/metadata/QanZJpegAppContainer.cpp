#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/formats/QanZPSImageResource.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// The XMP APP1 signature: the namespace identifier with its NUL.
constexpr char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";
constexpr int32_t kXmpHeaderSize = sizeof kXmpHeader; // 29
constexpr char kIccSignature[12] = "ICC_PROFILE";
constexpr char kMpfHeader[4] = "MPF";
constexpr char kCamYYSignature[12] = "QANRAWCAMYY";
constexpr char kCamCCSignature[12] = "QANRAWCAMCC";
constexpr uint8_t kJfif[14] = {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 0x60, 0, 0x60, 0, 0};
constexpr uint16_t kTagXMLPacket = 700;

constexpr int32_t kApp0 = 0;
constexpr int32_t kApp1 = 1;
constexpr int32_t kApp2 = 2;
constexpr int32_t kApp13 = 13;

// Chunked blocks: 12-byte signature, chunk number, chunk count.
constexpr int32_t kChunkHeader = 14;
constexpr int32_t kChunkNumberAt = 12;
constexpr int32_t kMaxChunks = 255;
// First-chunk headers of the private blocks: the chunk header and the record
// header, whose length field counts from byte 14.
constexpr int32_t kCamYYHeader = 66;
constexpr int32_t kCamCCHeader = 58;

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

bool MakeHeader(QanZBufferINT8U& header, const void* bytes, int32_t size)
{
    if (!header.Alloc(size, true))
        return false;
    std::memcpy(header.GetData(), bytes, static_cast<size_t>(size));
    return true;
}

void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

QanZJpegAppContainer::SegmentList* QanZJpegAppContainer::ListOf(int32_t n)
{
    return n >= 0 && n < kMarkers ? &m_Segments[n] : nullptr;
}

int32_t QanZJpegAppContainer::GetSegmentCount(int32_t n)
{
    SegmentList* list = ListOf(n);
    return list ? list->GetCount() : -1;
}

int16_t QanZJpegAppContainer::GetSegment(int32_t n, QanZBufferINT8U& out, int32_t i)
{
    SegmentList* list = ListOf(n);
    if (!list)
        return -1;
    if (i < 0 || i >= list->GetCount())
        return 1;
    const QanZBufferINT8U* payload = list->GetAt(i);
    if (!payload || payload->GetValidCount() > kMaxPayload)
        return -1;
    out = *payload;
    return out.GetValidCount() == payload->GetValidCount() ? 0 : -1;
}

int16_t QanZJpegAppContainer::DeleteSegment(int32_t n, int32_t i)
{
    SegmentList* list = ListOf(n);
    if (!list)
        return -3;
    if (i == -1) {
        list->DelAll();
        return 0;
    }
    if (i < 0 || i >= list->GetCount())
        return -2;
    return list->DeleteAt(i) == 0 ? 0 : -1;
}

int16_t QanZJpegAppContainer::AddSegment(int32_t n, const uint8_t* data, int32_t length,
                                         const QanZBufferINT8U* header)
{
    SegmentList* list = ListOf(n);
    if (!list)
        return -1;
    if (!data || length <= 0) {
        list->DelAll();
        return 0;
    }
    const int32_t h = header && header->GetData() ? header->GetValidCount() : 0;
    if (static_cast<int64_t>(h) + length > kMaxPayload)
        return -1;
    QanZBufferINT8U payload;
    if (!payload.Alloc(h + length, true))
        return -1;
    if (h > 0)
        std::memcpy(payload.GetData(), header->GetData(), static_cast<size_t>(h));
    std::memcpy(payload.GetData() + h, data, static_cast<size_t>(length));
    auto* element = list->AddTail(payload);
    if (!element || element->m_Data.GetValidCount() != h + length) {
        if (element)
            list->DeleteAt(list->GetCount() - 1);
        return -1;
    }
    return 0;
}

void QanZJpegAppContainer::DeleteSignature(int32_t n, const uint8_t* signature, int32_t size)
{
    SegmentList* list = ListOf(n);
    for (int32_t i = list ? list->GetCount() - 1 : -1; i >= 0; --i) {
        const QanZBufferINT8U* payload = list->GetAt(i);
        if (payload && payload->GetData() && payload->GetValidCount() >= size &&
            std::memcmp(payload->GetData(), signature, static_cast<size_t>(size)) == 0)
            list->DeleteAt(i);
    }
}

void QanZJpegAppContainer::TruncateTo(int32_t n, int32_t count)
{
    SegmentList* list = ListOf(n);
    while (list && list->GetCount() > count)
        list->DeleteAt(list->GetCount() - 1);
}

int16_t QanZJpegAppContainer::AddChunks(int32_t n, const uint8_t* data, int64_t length, int32_t chunkData,
                                        QanZBufferINT8U& firstHeader, int32_t laterHeaderSize, int32_t numberAt)
{
    const int64_t chunks = (length + chunkData - 1) / chunkData;
    // The chunk number and count are single bytes.
    if (chunks < 1 || chunks > kMaxChunks)
        return -1;
    QanZBufferINT8U later;
    if (!MakeHeader(later, firstHeader.GetData(), laterHeaderSize))
        return -1;
    const int32_t before = GetSegmentCount(n);
    int64_t at = 0;
    for (int64_t k = 1; k <= chunks; ++k) {
        QanZBufferINT8U& header = k == 1 ? firstHeader : later;
        header.GetData()[numberAt] = static_cast<uint8_t>(k);
        const int32_t size = static_cast<int32_t>(length - at < chunkData ? length - at : chunkData);
        const int16_t code = AddSegment(n, data + at, size, &header);
        if (code != 0) {
            TruncateTo(n, before);
            return code;
        }
        at += size;
    }
    return 0;
}

// --- Exif and XMP ------------------------------------------------------------------

int16_t QanZJpegAppContainer::AddExif(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0) {
        DeleteSignature(kApp1, kExifHeader, sizeof kExifHeader);
        return 0;
    }
    if (length > kMaxExif) {
        DeleteSignature(kApp1, kExifHeader, sizeof kExifHeader);
        return -1;
    }
    QanZBufferINT8U header;
    if (!MakeHeader(header, kExifHeader, sizeof kExifHeader))
        return -1;
    return AddSegment(kApp1, data, length, &header);
}

namespace {

// The extension segments of an XMP packet too large for one APP1 segment.
constexpr char kXmpExtensionHeader[] = "http://ns.adobe.com/xmp/extension/";
constexpr int32_t kXmpExtensionHeaderSize = sizeof kXmpExtensionHeader; // 35, the NUL included
constexpr int32_t kGuidSize = 32;
// Bytes of the extended packet per extension segment.
constexpr int32_t kXmpExtensionChunk = 65400;

// The MD5 digest (RFC 1321) of the bytes, as 32 upper-case hexadecimal digits:
// the GUID that ties an extended XMP packet to its main packet.
std::string Md5Hex(const uint8_t* data, size_t size)
{
    static constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t k[64];
    for (int i = 0; i < 64; ++i)
        k[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    uint32_t h[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    std::vector<uint8_t> message(data, data + size);
    message.push_back(0x80);
    while (message.size() % 64 != 56)
        message.push_back(0);
    const uint64_t bits = static_cast<uint64_t>(size) * 8;
    for (int i = 0; i < 8; ++i)
        message.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    for (size_t block = 0; block < message.size(); block += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) {
            const uint8_t* p = message.data() + block + 4 * i;
            w[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t f;
            uint32_t g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t sum = a + f + k[i] + w[g];
            a = d;
            d = c;
            c = b;
            b = b + ((sum << kShift[i]) | (sum >> (32 - kShift[i])));
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (uint32_t v : h) {
        for (int i = 0; i < 4; ++i) {
            const uint8_t byte = static_cast<uint8_t>(v >> (8 * i));
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
    }
    return hex;
}

// The packet without its xpacket processing instructions and the padding
// around them: the serialised XMP an extension carries.
std::string WithoutPacketWrapper(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.compare(0, 9, "<?xpacket") == 0) {
        const size_t end = text.find("?>");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    const size_t trailer = text.rfind("<?xpacket");
    if (trailer != std::string::npos && text.find("?>", trailer) != std::string::npos)
        text.erase(trailer);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

} // namespace

int16_t QanZJpegAppContainer::AddXmp(const QanZBufferINT8U& packet)
{
    if (!packet.GetData() || packet.GetValidCount() < 1) {
        DeleteSignature(kApp1, Bytes(kXmpHeader), kXmpHeaderSize);
        DeleteSignature(kApp1, Bytes(kXmpExtensionHeader), kXmpExtensionHeaderSize);
        return 0;
    }
    QanZBufferINT8U header;
    if (!MakeHeader(header, kXmpHeader, kXmpHeaderSize))
        return -1;
    if (kXmpHeaderSize + static_cast<int64_t>(packet.GetValidCount()) <= kMaxPayload)
        return AddSegment(kApp1, packet.GetData(), packet.GetValidCount(), &header);

    // Too large for one segment: a main packet that names the extended one by
    // its digest, and the extended packet in numbered extension segments.
    const std::string extended =
        WithoutPacketWrapper(packet.GetData(), static_cast<size_t>(packet.GetValidCount()));
    if (extended.empty() || extended.size() > UINT32_MAX)
        return -1;
    const std::string guid = Md5Hex(reinterpret_cast<const uint8_t*>(extended.data()), extended.size());
    const std::string main = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                             " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                             "  <rdf:Description rdf:about=\"\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\"\n"
                             "   xmpNote:HasExtendedXMP=\"" +
                             guid +
                             "\"/>\n"
                             " </rdf:RDF>\n"
                             "</x:xmpmeta>\n"
                             "<?xpacket end=\"w\"?>";
    const int32_t before = GetSegmentCount(kApp1);
    int16_t code = AddSegment(kApp1, reinterpret_cast<const uint8_t*>(main.data()), static_cast<int32_t>(main.size()),
                              &header);
    const uint32_t total = static_cast<uint32_t>(extended.size());
    for (uint32_t at = 0; code == 0 && at < total; at += kXmpExtensionChunk) {
        uint8_t head[kXmpExtensionHeaderSize + kGuidSize + 8];
        std::memcpy(head, kXmpExtensionHeader, kXmpExtensionHeaderSize);
        std::memcpy(head + kXmpExtensionHeaderSize, guid.data(), kGuidSize);
        QanZTiffExifBasicFunctions::SetINT32U(head + kXmpExtensionHeaderSize + kGuidSize, total, true);
        QanZTiffExifBasicFunctions::SetINT32U(head + kXmpExtensionHeaderSize + kGuidSize + 4, at, true);
        QanZBufferINT8U chunkHeader;
        const uint32_t size = std::min<uint32_t>(total - at, kXmpExtensionChunk);
        code = MakeHeader(chunkHeader, head, sizeof head)
                   ? AddSegment(kApp1, reinterpret_cast<const uint8_t*>(extended.data()) + at,
                                static_cast<int32_t>(size), &chunkHeader)
                   : -1;
    }
    if (code != 0) {
        TruncateTo(kApp1, before);
        return code;
    }
    QanZDebug::TracePrintf("QanZJpegAppContainer::AddXmp() : an XMP packet of %d bytes goes into extension "
                           "segments.\n",
                           packet.GetValidCount());
    return 0;
}

namespace {

// Removes the largest block of the model that an Exif segment can do without:
// the thumbnail, or the largest out-of-line value of a tag that is no link
// between the structure's parts. False when nothing is left to remove.
bool DropLargestBlock(QanZTiffExif& model)
{
    static constexpr uint16_t kLinks[] = {QanZTiffExifTypeDefine::kTagExifIFD,
                                          QanZTiffExifTypeDefine::kTagGPSInfo,
                                          QanZTiffExifTypeDefine::kTagInteroperabilityIFD,
                                          QanZTiffExifTypeDefine::kTagSubIFDs,
                                          QanZTiffExifTypeDefine::kTagJPEGInterchangeFormat,
                                          QanZTiffExifTypeDefine::kTagJPEGInterchangeFormatLength,
                                          QanZTiffExifTypeDefine::kTagStripOffsets,
                                          QanZTiffExifTypeDefine::kTagStripByteCounts};
    struct Largest {
        int64_t size = 0;
        QanZTiffExifIFD* ifd = nullptr;
        uint16_t id = 0;
    } largest;
    auto consider = [&](QanZTiffExifIFD* ifd) {
        for (int32_t i = 0; ifd && i < ifd->entryCount; ++i) {
            const QanZTiffExifTag* tag = ifd->tags.GetAt(i);
            if (!tag || std::find(std::begin(kLinks), std::end(kLinks), tag->tagId) != std::end(kLinks))
                continue;
            const int64_t size = tag->GetValueSize();
            if (size > QanZTiffExifTypeDefine::kInlineValueSize && size > largest.size)
                largest = {size, ifd, tag->tagId};
        }
    };
    for (int32_t n = 0; n < model.GetIFDCount(); ++n)
        consider(model.GetIFD(nullptr, n));
    for (int32_t n = 0; n < model.GetExifIFDCount(); ++n)
        consider(model.GetExifIFD(nullptr, n));
    for (int32_t n = 0; n < model.GetInteropIFDCount(); ++n)
        consider(model.GetInteropIFD(nullptr, n));
    for (int32_t n = 0; n < model.GetGPSIFDCount(); ++n)
        consider(model.GetGPSIFD(nullptr, n));
    const int64_t thumbnail = model.GetThumbnailSize();
    if (thumbnail > 0 && thumbnail >= largest.size) {
        QanZDebug::TracePrintf("QanZJpegAppContainer::AddExifFromModel() : the thumbnail (%lld bytes) is left out "
                               "of the Exif segment.\n",
                               static_cast<long long>(thumbnail));
        model.SetThumbnail(nullptr, 0, 0);
        model.SetThumbnailEnabled(false);
        if (model.GetIFDCount() >= 2)
            model.DeleteIFD(1);
        return true;
    }
    if (!largest.ifd)
        return false;
    QanZDebug::TracePrintf("QanZJpegAppContainer::AddExifFromModel() : tag %u (%lld bytes) is left out of the Exif "
                           "segment.\n",
                           static_cast<unsigned>(largest.id), static_cast<long long>(largest.size));
    largest.ifd->DeleteTag(largest.id);
    return true;
}

} // namespace

int16_t QanZJpegAppContainer::AddExifFromModel(QanZTiffExif* model)
{
    if (!model) {
        m_Segments[kApp1].DelAll();
        return 0;
    }
    std::unique_ptr<QanZTiffExif> copy(model->Clone());
    if (!copy)
        return -1;
    // A JPEG carries the IPTC record and the ICC profile in segments of their
    // own (APP13, APP2); in the Exif structure they would only repeat them and
    // could push it beyond one segment.
    copy->SetIptc(nullptr);
    copy->SetBuffer(nullptr);
    QanZBufferINT8U xmp;
    QanZTiffExifTag tag;
    if (copy->GetTag(&tag, 0, kTagXMLPacket, nullptr) == 0) {
        if (tag.type == QanZTiffExifTypeDefine::kTypeBYTE && tag.HasData())
            xmp = tag.value;
        copy->DeleteTag(0, kTagXMLPacket);
    }
    // A structure too large for one segment loses its largest blocks, one by
    // one, until it fits: the Exif data itself is never lost to them.
    bool reduced = false;
    QanZBufferINT8U exif;
    int16_t code = 0;
    for (;;) {
        code = copy->WriteToMemory(exif);
        if (code != 0)
            return code;
        if (exif.GetValidCount() <= kMaxExif || !DropLargestBlock(*copy))
            break;
        reduced = true;
    }
    code = AddExif(exif.GetData(), exif.GetValidCount());
    if (code != 0)
        return code;
    if (xmp.GetData() && xmp.GetValidCount() > 0) {
        code = AddXmp(xmp);
        if (code < 0)
            return code;
        reduced = reduced || code == kReduced;
    }
    return reduced ? kReduced : 0;
}

// --- APP2 ------------------------------------------------------------------------------

int16_t QanZJpegAppContainer::AddIccProfile(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0) {
        DeleteSignature(kApp2, Bytes(kIccSignature), sizeof kIccSignature);
        return 0;
    }
    const int64_t count = (static_cast<int64_t>(length) + kIccChunkData - 1) / kIccChunkData;
    if (count > kMaxChunks)
        return -1;
    uint8_t bytes[kChunkHeader] = {};
    std::memcpy(bytes, kIccSignature, sizeof kIccSignature);
    bytes[kChunkNumberAt + 1] = static_cast<uint8_t>(count);
    QanZBufferINT8U header;
    if (!MakeHeader(header, bytes, kChunkHeader))
        return -1;
    return AddChunks(kApp2, data, length, kIccChunkData, header, kChunkHeader, kChunkNumberAt);
}

int16_t QanZJpegAppContainer::AddIccProfile(const QanZBufferINT8U* profile)
{
    if (!profile || !profile->GetData())
        return AddIccProfile(nullptr, 0);
    return AddIccProfile(profile->GetData(), profile->GetValidCount());
}

int16_t QanZJpegAppContainer::AddIccProfileFromModel(QanZTiffExif* model)
{
    return AddIccProfile(model ? model->GetBuffer() : nullptr);
}

int16_t QanZJpegAppContainer::AddRawCamBlocks(int32_t width, int32_t height, int32_t extra1, int32_t extra2,
                                              const uint8_t* yyData, int32_t yyStride, const uint8_t* ccData,
                                              int32_t ccStride)
{
    if (width <= 0 || height <= 0 || !yyData || !ccData || yyStride <= 0 || ccStride <= 0) {
        DeleteSignature(kApp2, Bytes(kCamYYSignature), sizeof kCamYYSignature);
        DeleteSignature(kApp2, Bytes(kCamCCSignature), sizeof kCamCCSignature);
        return 0;
    }
    const int64_t yyBytes = static_cast<int64_t>(height) * yyStride;
    const int64_t ccBytes = static_cast<int64_t>(height) * ccStride;
    if ((yyBytes + kCamYYChunkData - 1) / kCamYYChunkData > kMaxChunks ||
        (ccBytes + kCamCCChunkData - 1) / kCamCCChunkData > kMaxChunks)
        return -1;
    // The record header of the first chunk; every number little-endian.
    auto makeHeader = [&](const char* signature, int32_t headerSize, int64_t dataBytes, int32_t infoSize,
                          uint32_t tag, int32_t chunkData, int32_t stride, QanZBufferINT8U& out) {
        uint8_t bytes[kCamYYHeader] = {};
        std::memcpy(bytes, signature, 12);
        bytes[13] = static_cast<uint8_t>((dataBytes + chunkData - 1) / chunkData);
        PutLE32(bytes + 14, static_cast<uint32_t>(dataBytes + infoSize));
        PutLE32(bytes + 18, 1);
        PutLE32(bytes + 22, tag);
        PutLE32(bytes + 26, 0);
        PutLE32(bytes + 30, 20);
        PutLE32(bytes + 34, 1);
        PutLE32(bytes + 38, static_cast<uint32_t>(width));
        PutLE32(bytes + 42, static_cast<uint32_t>(height));
        PutLE32(bytes + 46, static_cast<uint32_t>(stride));
        PutLE32(bytes + 50, 0);
        PutLE32(bytes + 54, static_cast<uint32_t>(infoSize - 20));
        if (headerSize == kCamYYHeader) {
            PutLE32(bytes + 58, static_cast<uint32_t>(extra1));
            PutLE32(bytes + 62, static_cast<uint32_t>(extra2));
        }
        return MakeHeader(out, bytes, headerSize);
    };
    QanZBufferINT8U yyHeader;
    QanZBufferINT8U ccHeader;
    if (!makeHeader(kCamYYSignature, kCamYYHeader, yyBytes, kCamYYHeader - kChunkHeader, 330, kCamYYChunkData,
                    yyStride, yyHeader) ||
        !makeHeader(kCamCCSignature, kCamCCHeader, ccBytes, kCamCCHeader - kChunkHeader, 331, kCamCCChunkData,
                    ccStride, ccHeader))
        return -1;
    const int32_t before = GetSegmentCount(kApp2);
    int16_t code = AddChunks(kApp2, yyData, yyBytes, kCamYYChunkData, yyHeader, kChunkHeader, kChunkNumberAt);
    if (code == 0)
        code = AddChunks(kApp2, ccData, ccBytes, kCamCCChunkData, ccHeader, kChunkHeader, kChunkNumberAt);
    if (code != 0)
        TruncateTo(kApp2, before);
    return code;
}

int16_t QanZJpegAppContainer::AddMpf(QanZTiffExif* model)
{
    if (!model) {
        DeleteSignature(kApp2, Bytes(kMpfHeader), sizeof kMpfHeader);
        return 0;
    }
    std::unique_ptr<QanZTiffExif> copy(model->Clone());
    if (!copy)
        return -1;
    QanZBufferINT8U bytes;
    const int16_t code = copy->WriteToMemory(bytes);
    if (code != 0)
        return code;
    QanZBufferINT8U header;
    if (!MakeHeader(header, kMpfHeader, sizeof kMpfHeader))
        return -1;
    return AddSegment(kApp2, bytes.GetData(), bytes.GetValidCount(), &header);
}

// --- APP13 and APP0 -----------------------------------------------------------------

int16_t QanZJpegAppContainer::AddIptc(QanZTiffExif* model)
{
    std::unique_ptr<QanZIptcRecord> record(model ? model->GetIptc() : nullptr);
    if (!record) {
        m_Segments[kApp13].DelAll();
        return 0;
    }
    QanZPSImageResource resources;
    int16_t code = resources.SetIptcRecord(record.get());
    if (code != 0)
        return code;
    QanZBufferINT8U payload;
    code = resources.WriteToSegmentBuffer(payload);
    if (code != 0)
        return code;
    if (payload.GetValidCount() > kMaxPayload)
        return -1;
    return m_Segments[kApp13].AddTail(payload) ? 0 : -1;
}

int16_t QanZJpegAppContainer::AddJfif()
{
    QanZBufferINT8U payload;
    if (!MakeHeader(payload, kJfif, sizeof kJfif))
        return -1;
    return AddSegment(kApp0, payload.GetData(), payload.GetValidCount(), nullptr);
}
