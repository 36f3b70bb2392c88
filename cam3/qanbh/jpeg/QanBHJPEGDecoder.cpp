#include "cam3/qanbh/jpeg/QanBHJPEGDecoder.h"

#include <cmath>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

using namespace QanBHJMarker;

// SOF3, SOF5..7, SOF9..11, SOF13..15: frames that ReadHeader only records.
bool IsOtherFrameMarker(int32_t code)
{
    return code == kSOF3 || (code >= 0xC5 && code <= 0xC7) || (code >= 0xC9 && code <= 0xCB) ||
           (code >= 0xCD && code <= 0xCF);
}

// A density read from Exif as an integer; false when it cannot be one.
bool DensityFromDouble(double value, int32_t* density)
{
    if (!std::isfinite(value) || value < 1.0 || value > 2147483647.0)
        return false;
    *density = static_cast<int32_t>(value);
    return true;
}

} // namespace

QanBHJPEGDecoder::QanBHJPEGDecoder() : QanBHJReadBuffer(nullptr, false)
{
}

QanBHJPEGDecoder::~QanBHJPEGDecoder()
{
    m_LineDecoder.Reset(nullptr);
    DeleteRun();
    delete[] m_pACTables;
    delete[] m_pDCTables;
    delete m_pReader;
}

void QanBHJPEGDecoder::DeleteRun()
{
    delete m_pCoefWriter;
    m_pCoefWriter = nullptr;
    delete m_pBitReader;
    m_pBitReader = nullptr;
}

void QanBHJPEGDecoder::NewReader(bool share)
{
    delete m_pReader;
    m_pReader = nullptr;
    m_pReader = new (std::nothrow) QanBHJReadBuffer(this, share && m_bShared);
    if (!m_pReader)
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
}

void QanBHJPEGDecoder::CreateTables()
{
    if (!m_pACTables)
        m_pACTables = new (std::nothrow) QanBHJHuffDTable[kJpegMaxTables];
    if (!m_pDCTables)
        m_pDCTables = new (std::nothrow) QanBHJHuffDTable[kJpegMaxTables];
    if (!m_pACTables || !m_pDCTables)
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
}

void QanBHJPEGDecoder::ResetFrame(int32_t density)
{
    m_Frame.m_XDensity = density;
    m_Frame.m_YDensity = density;
    m_Frame.m_ColourType = kJpegColourUnknown;
    m_Frame.m_QuantTableCount = 0;
    m_Frame.m_DCTableCount = 0;
    m_Frame.m_ACTableCount = 0;
    m_Frame.m_RestartInterval = 0;
    m_bAdobeSeen = false;
    m_AdobeTransform = 0;
}

int32_t QanBHJPEGDecoder::GetBufferedCount(bool recompute)
{
    if (recompute)
        m_BufferedCount = m_pReader ? m_pReader->GetUnread() : 0;
    return m_BufferedCount;
}

bool QanBHJPEGDecoder::Progress(int32_t)
{
    return true;
}

void QanBHJPEGDecoder::AddProgress(int32_t units)
{
    m_ProgressUnits += units;
    int32_t percent = m_ProgressUnits >> 8;
    if (percent > 100)
        percent = 100;
    if (percent != m_LastPercent) {
        if (!Progress(percent))
            QanBHError::Throw(QanBHJXERR(kJpegErrStopped));
        m_LastPercent = percent;
    }
}

bool QanBHJPEGDecoder::FindStartOfImage()
{
    if (m_bNoSOICheck)
        return true;
    const int32_t limit = m_bSearchSOI ? 1024 : 2;
    try {
        int32_t previous = -1;
        for (int32_t i = 0; i < limit; ++i) {
            const int32_t b = m_pReader->NextByte();
            if (previous == 0xFF && b == kSOI)
                return true;
            previous = b;
        }
    } catch (const QanBHError& error) {
        if (error.EndsDecode())
            m_State = kStateFailed;
    }
    return false;
}

// --- Segment parsers -------------------------------------------------------------

void QanBHJPEGDecoder::ParseFrameHeader()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    QanBHJFrameInfo& f = m_Frame;
    f.m_Precision = segment.ReadByte();
    f.m_Height = segment.ReadWord();
    f.m_Width = segment.ReadWord();
    // Samples are decoded as 8-bit: an extended frame of 12 bits is not.
    if (IsDCTFrame(m_FrameMarker) && f.m_Precision != 8)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    const int32_t count = segment.ReadByte();
    if (count < 1 || count > kJpegMaxComponents)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    int32_t h[kJpegMaxComponents] = {};
    int32_t v[kJpegMaxComponents] = {};
    int32_t ids[kJpegMaxComponents] = {};
    int32_t quant[kJpegMaxComponents] = {};
    int32_t quantCount = 0;
    for (int32_t c = 0; c < count; ++c) {
        ids[c] = segment.ReadByte();
        const int32_t sampling = segment.ReadByte();
        h[c] = sampling >> 4;
        v[c] = sampling & 15;
        quant[c] = segment.ReadByte();
        // Sampling factors are 1..4; a zero factor would divide by zero below.
        if (h[c] < 1 || h[c] > 4 || v[c] < 1 || v[c] > 4)
            QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
        if (quant[c] + 1 > quantCount)
            quantCount = quant[c] + 1;
        if (quantCount > kJpegMaxTables)
            QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    }
    // A frame of one component is coded without interleaving: one block per MCU
    // whatever its sampling factors.
    if (count == 1)
        h[0] = v[0] = 1;

    f.m_ComponentCount = count;
    f.m_QuantTableCount = quantCount;
    QanBHJMCUGeometry& g = f.m_Geometry;
    const int32_t mcusAcross = g.m_MCUsAcross;
    const int32_t mcuRows = g.m_MCURows;
    g = QanBHJMCUGeometry{};
    for (int32_t c = 0; c < count; ++c) {
        g.m_HMax = std::max(g.m_HMax, h[c]);
        g.m_VMax = std::max(g.m_VMax, v[c]);
        g.m_Blocks[c] = h[c] * v[c];
        g.m_H[c] = h[c];
        g.m_V[c] = v[c];
        g.m_BlocksPerMCU += h[c] * v[c];
    }
    for (int32_t c = 0; c < kJpegMaxComponents; ++c) {
        QanBHJComponentInfo& component = f.m_Components[c];
        if (c < count) {
            component.m_Id = ids[c];
            component.m_QuantTable = quant[c];
            component.m_HRatio = g.m_HMax / h[c];
            component.m_VRatio = g.m_VMax / v[c];
        } else {
            component = QanBHJComponentInfo{};
        }
    }
    if (IsDCTFrame(m_FrameMarker)) {
        g.m_MCUsAcross = (f.m_Width - 1) / (8 * g.m_HMax) + 1;
        g.m_MCURows = (f.m_Height - 1) / (8 * g.m_VMax) + 1;
    } else if (m_FrameMarker == kSOF3) {
        g.m_MCUsAcross = (f.m_Width + g.m_HMax - 1) / g.m_HMax;
        g.m_MCURows = (f.m_Height + g.m_VMax - 1) / g.m_VMax;
    } else {
        g.m_MCUsAcross = mcusAcross;
        g.m_MCURows = mcuRows;
    }

    int32_t colour = f.m_ColourType;
    if (m_bAdobeSeen) {
        if (m_AdobeTransform == 0 && count == 1)
            colour = kJpegColourGrey;
        else if (m_AdobeTransform == 0 && count == 3)
            colour = kJpegColourRGB;
        else if (m_AdobeTransform == 0 && count == 4)
            colour = kJpegColourCMYK;
        else if (m_AdobeTransform == 1 && count == 3)
            colour = kJpegColourYCbCr;
        else if (m_AdobeTransform == 2 && count == 4)
            colour = kJpegColourYCCK;
    } else if (count == 1) {
        colour = kJpegColourGrey;
    } else if (count == 3) {
        if ((ids[0] == 1 && ids[1] == 2 && ids[2] == 3) || (ids[0] == 0 && ids[1] == 1 && ids[2] == 2))
            colour = kJpegColourYCbCr;
        else if (ids[0] == 'R' && ids[1] == 'G' && ids[2] == 'B')
            colour = kJpegColourRGB;
    } else if (count == 4) {
        colour = kJpegColourCMYK;
    }
    f.m_ColourType = colour;
}

void QanBHJPEGDecoder::ParseScanHeader()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    QanBHJScanHeader scan{};
    const int32_t ns = segment.ReadByte();
    int32_t first = 0;
    for (int32_t i = 0; i < ns; ++i) {
        int32_t selector = segment.ReadByte();
        const int32_t tables = segment.ReadByte();
        if (i == 0)
            first = selector;
        if (m_bRelativeSelectors)
            selector -= first;
        int32_t c = 0;
        while (c < m_Frame.m_ComponentCount && m_Frame.m_Components[c].m_Id != selector)
            ++c;
        if (c >= m_Frame.m_ComponentCount)
            QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemSelector));
        scan.m_ComponentMask |= 1 << c;
        const int32_t dc = tables >> 4;
        const int32_t ac = tables & 15;
        m_Frame.m_Components[c].m_DCTable = dc;
        m_Frame.m_Components[c].m_ACTable = ac;
        // Table numbers beyond the four tables are never valid.
        if (dc >= kJpegMaxTables || ac >= kJpegMaxTables ||
            (m_Frame.m_DCTableCount != 0 && dc >= m_Frame.m_DCTableCount) ||
            (m_Frame.m_ACTableCount != 0 && ac >= m_Frame.m_ACTableCount))
            QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemHuffTable));
    }
    scan.m_Ss = segment.ReadByte();
    scan.m_Se = segment.ReadByte();
    const int32_t approximation = segment.ReadByte();
    scan.m_Ah = approximation >> 4;
    scan.m_Al = approximation & 15;
    m_Scan = scan;
}

void QanBHJPEGDecoder::ParseDQT()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    ParseDQTSegment(segment);
}

void QanBHJPEGDecoder::ParseDQTSegment(QanBHJSegment& segment)
{
    while (segment.Remaining() > 0) {
        const int32_t pq = segment.ReadByte();
        const int32_t precision = pq >> 4;
        const int32_t number = pq & 15;
        if (number >= kJpegMaxTables)
            QanBHError::Throw(QanBHJXERR(kJpegErrTableNumber));
        if (precision > 1)
            QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
        int16_t* table = m_Frame.m_QuantTables[number];
        for (int32_t k = 0; k < 64; ++k) {
            const int32_t value = precision == 0 ? segment.ReadByte() : segment.ReadWord();
            table[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(value);
        }
        m_QuantDefined |= 1 << number;
    }
}

void QanBHJPEGDecoder::ParseDHT()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    while (segment.Remaining() > 0) {
        const int32_t tc = segment.ReadByte();
        if (tc >= 32)
            QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
        const int32_t cls = tc >> 4;
        const int32_t number = tc & 15;
        if (number >= kJpegMaxTables)
            QanBHError::Throw(QanBHJXERR(kJpegErrTableNumber));
        QanBHJHuffmanSpec spec{};
        int32_t total = 0;
        for (int32_t n = 0; n < 16; ++n) {
            spec.m_Counts[n] = segment.ReadByte();
            total += spec.m_Counts[n];
        }
        // The symbol store holds 256 entries.
        if (total > QanBHJHuffDTable::kMaxSymbols)
            QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
        segment.ReadBytes(spec.m_Symbols, total);
        QanBHJHuffDTable& table = cls == 0 ? m_pDCTables[number] : m_pACTables[number];
        (cls == 0 ? m_Frame.m_DCSpecs : m_Frame.m_ACSpecs)[number] = spec;
        if (!table.Build(spec.m_Counts, spec.m_Symbols)) {
            // A table that assigns more codes than its lengths hold is never used.
            table.m_Symbols.DeleteFunc();
            table.m_Combined.DeleteFunc();
            QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
        }
        int32_t& count = cls == 0 ? m_Frame.m_DCTableCount : m_Frame.m_ACTableCount;
        if (count < number + 1)
            count = number + 1;
    }
}

void QanBHJPEGDecoder::ParseDRI()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    m_Frame.m_RestartInterval = segment.ReadWord();
}

void QanBHJPEGDecoder::ParseDNL()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    const int32_t lines = segment.ReadWord();
    if (lines < 1 || m_Frame.m_Height < 1)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
}

void QanBHJPEGDecoder::StartKeeping()
{
    m_AppContainer.Set(nullptr, 0);
}

void QanBHJPEGDecoder::KeepSegment(int32_t n, const QanBHJSegment& segment)
{
    if (!m_bCollectAPP || segment.Remaining() <= 0)
        return;
    if (!m_AppContainer.Get()) {
        QanZJpegAppContainer* container = new (std::nothrow) QanZJpegAppContainer;
        if (!container)
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        m_AppContainer.Set(container, sizeof(QanZJpegAppContainer));
    }
    m_AppContainer->AddSegment(n, segment.GetCursor(), segment.Remaining(), nullptr);
}

void QanBHJPEGDecoder::LoadSegment(int32_t n, bool keep)
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    if (keep)
        KeepSegment(n, segment);
}

bool QanBHJPEGDecoder::ParseJFIF(bool keep)
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    if (keep)
        KeepSegment(0, segment);
    return ParseJFIFSegment(segment);
}

bool QanBHJPEGDecoder::ParseJFIFSegment(QanBHJSegment& segment)
{
    if (segment.Remaining() < 5 || std::memcmp(segment.GetCursor(), "JFIF", 5) != 0)
        return false;
    segment.Skip(5);
    if (segment.ReadByte() != 1)
        return false;
    segment.Skip(1);
    const int32_t units = segment.ReadByte();
    int32_t x = segment.ReadWord();
    int32_t y = segment.ReadWord();
    if (units == 2) {
        x = static_cast<int32_t>(std::lround(x * 2.54));
        y = static_cast<int32_t>(std::lround(y * 2.54));
    }
    m_Frame.m_XDensity = x;
    m_Frame.m_YDensity = y;
    return true;
}

bool QanBHJPEGDecoder::ParseExif()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (segment.Remaining() < 6 || std::memcmp(segment.GetCursor(), kExif, 6) != 0)
        return false;
    segment.Skip(6);
    QanZStorageMemBrowse storage(segment.GetCursor(), static_cast<uint32_t>(segment.Remaining()));
    QanZTiffExif exif;
    // A read that left out a damaged part still holds IFD 0's resolution.
    if (exif.Read(&storage) < 0)
        return false;
    // A resolution the Exif data lacks keeps the value found so far.
    double value = 0;
    int32_t density = 0;
    if (exif.GetTagDouble(&value, 0, QanZTiffExifTypeDefine::kTagXResolution) >= 0 &&
        DensityFromDouble(value, &density))
        m_Frame.m_XDensity = density;
    if (exif.GetTagDouble(&value, 0, QanZTiffExifTypeDefine::kTagYResolution) >= 0 &&
        DensityFromDouble(value, &density))
        m_Frame.m_YDensity = density;
    return true;
}

void QanBHJPEGDecoder::ParseAdobe()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    KeepSegment(14, segment);
    if (segment.Remaining() >= 12 && std::memcmp(segment.GetCursor(), "Adobe", 5) == 0) {
        segment.Skip(5 + 6);
        m_AdobeTransform = static_cast<uint8_t>(segment.ReadByte());
        m_bAdobeSeen = true;
    }
}

// --- ReadHeader and friends ------------------------------------------------------

bool QanBHJPEGDecoder::ReadHeader(QANBHJIMAGEINFO* header, bool withTables, int32_t* layout, bool* jfifFound,
                                  bool* exifFound)
{
    if (header)
        *header = QANBHJIMAGEINFO{};
    QanBHJFrameInfo& f = m_Frame;
    f.m_Precision = f.m_Width = f.m_Height = f.m_ComponentCount = 0;
    f.m_FrameMarker = 0;
    ResetFrame(72);
    m_FrameMarker = 0;
    // A new line run starts from this header.
    DeleteRun();
    m_State = kStateIdle;
    m_LinesRead = 0;
    m_bPaused = false;
    m_Error = 0;
    m_Warning = 0;
    auto copyHeader = [&]() {
        if (header)
            *header = static_cast<const QANBHJIMAGEINFO&>(f);
    };
    copyHeader();

    bool found = false;
    bool jfif = false;
    bool exif = false;
    try {
        StartKeeping();
        NewReader(false);
        if (!FindStartOfImage())
            return false;
        bool done = false;
        while (!done) {
            const int32_t code = m_pReader->NextMarker();
            if (code == kSOF0 || code == kSOF1 || code == kSOF2) {
                m_FrameMarker = f.m_FrameMarker = code;
                ParseFrameHeader();
                copyHeader();
                found = true;
                done = !withTables;
            } else if (QanBHJIsArithmeticFrame(code)) {
                // No size is given for a frame that cannot be decoded.
                m_FrameMarker = f.m_FrameMarker = code;
                m_Error = kJpegErrArithmetic;
                return false;
            } else if (IsOtherFrameMarker(code)) {
                m_FrameMarker = f.m_FrameMarker = code;
                copyHeader();
                found = true;
                done = true;
            } else if (QanBHJIsRestartMarker(code)) {
                // Nothing to read.
            } else if (code == kEOI || code == kSOS) {
                done = true;
            } else if (code == kDQT) {
                if (withTables)
                    ParseDQT();
                else
                    m_pReader->SkipSegment();
            } else if (code == kAPP0) {
                if (!jfif)
                    jfif = ParseJFIF();
                else
                    m_pReader->SkipSegment();
            } else if (code == kAPP1) {
                if (!exif)
                    exif = ParseExif();
                else
                    m_pReader->SkipSegment();
            } else if (code == kAPP14) {
                ParseAdobe();
            } else {
                m_pReader->SkipSegment();
            }
        }
        if (withTables && header)
            std::memcpy(header->m_HeaderTables, f.m_QuantTables, sizeof f.m_QuantTables);
    } catch (const QanBHError&) {
        return found;
    }

    if (m_Scale == 8) {
        f.m_OutputWidth = f.m_Geometry.m_MCUsAcross * f.m_Geometry.m_HMax;
        f.m_OutputHeight = f.m_Geometry.m_MCURows * f.m_Geometry.m_VMax;
    } else {
        const int32_t scale = m_Scale > 1 ? m_Scale : 1;
        f.m_OutputWidth = f.m_Width / scale;
        f.m_OutputHeight = f.m_Height / scale;
    }
    if (header) {
        header->m_OutputWidth = f.m_OutputWidth;
        header->m_OutputHeight = f.m_OutputHeight;
    }
    if (found) {
        if (jfifFound)
            *jfifFound = jfif;
        if (exifFound)
            *exifFound = exif;
        if (layout) {
            int32_t code = -1;
            const QanBHJComponentInfo* c = f.m_Components;
            switch (f.m_ColourType) {
            case kJpegColourYCbCr:
                if (f.m_ComponentCount == 3 && c[0].m_HRatio == 1 && c[0].m_VRatio == 1 &&
                    c[1].m_HRatio == c[2].m_HRatio && c[1].m_VRatio == c[2].m_VRatio) {
                    if (c[1].m_HRatio == 2 && c[1].m_VRatio == 1)
                        code = kLayoutH2V1;
                    else if (c[1].m_HRatio == 1 && c[1].m_VRatio == 2)
                        code = kLayoutH1V2;
                    else if (c[1].m_HRatio == 2 && c[1].m_VRatio == 2)
                        code = kLayoutH2V2;
                    else if (c[1].m_HRatio == 1 && c[1].m_VRatio == 1)
                        code = kLayoutH1V1;
                }
                break;
            case kJpegColourGrey:
                code = f.m_ComponentCount == 1 ? kLayoutGrey : -1;
                break;
            case kJpegColourRGB:
                code = kLayoutRGB;
                break;
            case kJpegColourCMYK:
                code = kLayoutCMYK;
                break;
            case kJpegColourOther:
                code = kLayoutOther;
                break;
            case kJpegColourYCCK:
                code = kLayoutYCCK;
                break;
            default:
                break;
            }
            *layout = code;
        }
    }
    return found;
}

int32_t QanBHJPEGDecoder::SkipToEndOfImage(int32_t limit)
{
    if (!m_pReader)
        return -1;
    if (m_pReader->m_PendingMarker && !QanBHJIsRestartMarker(m_pReader->m_PendingMarker)) {
        const int32_t code = m_pReader->m_PendingMarker;
        m_pReader->m_PendingMarker = 0;
        return code == kEOI ? 0 : -3;
    }
    m_pReader->m_PendingMarker = 0;
    int32_t count = 0;
    int32_t skipped = 0;
    try {
        for (;;) {
            int32_t b = m_pReader->NextByte();
            ++count;
            while (b != 0xFF) {
                if (limit > 0 && ++skipped > limit)
                    return -2;
                b = m_pReader->NextByte();
                ++count;
            }
            int32_t code = m_pReader->NextByte();
            ++count;
            // Fill bytes may stand before the code.
            while (code == 0xFF) {
                code = m_pReader->NextByte();
                ++count;
            }
            if (code == kEOI)
                return count;
            if (code == 0x00 || QanBHJIsRestartMarker(code))
                continue;
            return -3;
        }
    } catch (const QanBHError&) {
        return limit > 0 && skipped > limit ? -2 : -1;
    }
}

bool QanBHJPEGDecoder::ExtractSegment(int32_t marker, QanZBufferINT8U& out, const char* prefix)
{
    try {
        NewReader(false);
        if (!FindStartOfImage())
            return false;
        for (;;) {
            const int32_t code = m_pReader->NextMarker();
            if (code == kEOI || code == kSOS)
                return false;
            if (QanBHJIsRestartMarker(code))
                continue;
            if (code != marker) {
                m_pReader->SkipSegment();
                continue;
            }
            QanBHJSegment segment;
            segment.Load(m_pReader);
            const int32_t length = segment.Remaining();
            if (prefix) {
                const int32_t n = static_cast<int32_t>(std::strlen(prefix)) + 1;
                if (length <= n - 1 || std::memcmp(segment.GetCursor(), prefix, static_cast<size_t>(n)) != 0)
                    continue;
            }
            if (length > 0 && !out.Alloc(length, true))
                return false;
            if (length > 0)
                std::memcpy(out.m_Data, segment.GetCursor(), static_cast<size_t>(length));
            return true;
        }
    } catch (const QanBHError&) {
        return false;
    }
}
