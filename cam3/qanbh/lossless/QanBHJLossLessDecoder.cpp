#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"

#include <algorithm>
#include <new>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

using namespace QanBHJMarker;

// SOF1, SOF5..7, SOF9..11, SOF13..15: frames of other processes.
bool IsForeignFrame(int32_t code)
{
    return code == 0xC1 || (code >= 0xC5 && code <= 0xC7) || (code >= 0xC9 && code <= 0xCB) ||
           (code >= 0xCD && code <= 0xCF);
}

} // namespace

QanBHJLossLessDecoder::~QanBHJLossLessDecoder()
{
    // The stream's cache reads through the base's reader: it goes first.
    ReplaceStream(nullptr);
}

void QanBHJLossLessDecoder::ReplaceStream(QanBHJLosslessHaffmanDecoder* stream)
{
    for (int32_t c = 0; c < kJpegMaxComponents; ++c)
        m_pLines[c] = nullptr;
    m_Stream.Reset(stream);
}

bool QanBHJLossLessDecoder::Fail(const QanBHError& error, const char* where)
{
    if (m_Stream.Get() && m_Stream->m_ErrorCode == 0)
        m_Stream->m_ErrorCode = static_cast<int16_t>(error.m_Code);
    QanZDebug::TraceLog("%s: codec error %d (kind %d) at %s:%d", where, static_cast<int>(error.m_Code),
                        static_cast<int>(error.m_Kind), __FILE__, __LINE__);
    return false;
}

int32_t QanBHJLossLessDecoder::GetBufferedCount(bool)
{
    if (!m_Stream.Get())
        return -1;
    return m_Stream->GetBufferedCount();
}

// --- Opens -------------------------------------------------------------------------

bool QanBHJLossLessDecoder::Open(QanZStorage* storage, int32_t length)
{
    if (m_bLosslessOpen || !QanBHJpegReadStorage::Open(storage, length))
        return false;
    m_Frame = QanBHJFrameInfo{};
    // Scan selectors of this mode count from the first selector of the scan.
    if (m_Mode == 6)
        m_bRelativeSelectors = true;
    bool ok = false;
    try {
        ok = ReadHeader();
        if (ok && m_Mode != kModeNone)
            ok = CheckMode();
    } catch (const QanBHError& error) {
        ok = Fail(error, "QanBHJLossLessDecoder::Open");
    }
    if (ok)
        m_bLosslessOpen = true;
    else
        Close();
    m_bDecodeNext = true;
    return ok;
}

bool QanBHJLossLessDecoder::Close()
{
    const bool result = QanBHJpegReadStorage::Close();
    ReplaceStream(nullptr);
    m_bLosslessOpen = false;
    return result;
}

bool QanBHJLossLessDecoder::OpenMode(QanZStorage* storage, int32_t mode, int32_t length, int32_t componentHint)
{
    if (m_bLosslessOpen)
        return false;
    m_Mode = mode;
    m_ComponentHint = componentHint == -1 ? 1 : componentHint;
    return Open(storage, length);
}

bool QanBHJLossLessDecoder::BeginRawOpen(QanZStorage* storage, uint64_t packedSize, bool rowPairs)
{
    const uint64_t width = packedSize & 0xFFFFFFFFu;
    const uint64_t height = packedSize >> 32;
    if (rowPairs && (height & 1) != 0)
        return false;
    // The geometry is held in signed 32-bit counts.
    if (m_bLosslessOpen || width > INT32_MAX || height > INT32_MAX)
        return false;
    if (!QanBHJpegReadStorage::Open(storage, 1))
        return false;
    m_Frame = QanBHJFrameInfo{};
    m_Frame.m_ComponentCount = 2;
    m_Frame.m_Geometry.m_MCUsAcross = static_cast<int32_t>(width);
    m_Frame.m_Geometry.m_MCURows = static_cast<int32_t>(rowPairs ? height / 2 : height);
    return true;
}

bool QanBHJLossLessDecoder::FinishRawOpen(int32_t mode, QanBHJScanHeader* scan, bool withTables,
                                          const int32_t* initialPrediction)
{
    m_Mode = mode;
    bool ok = false;
    try {
        ReplaceStream(new (std::nothrow) QanBHJLosslessHaffmanDecoder);
        if (!m_Stream.Get())
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        m_Stream->m_bSixteenBitDiff = m_bSixteenBitDiff;
        NewReader(false);
        ok = m_Stream->Init(m_pReader, scan, &m_Frame, withTables ? m_pDCTables : nullptr, initialPrediction);
    } catch (const QanBHError& error) {
        ok = Fail(error, "QanBHJLossLessDecoder::FinishRawOpen");
    }
    if (!ok) {
        Close();
        return false;
    }
    m_bLosslessOpen = true;
    return true;
}

bool QanBHJLossLessDecoder::OpenRawMode5(QanZStorage* storage, uint64_t packedSize)
{
    if (!BeginRawOpen(storage, packedSize, true))
        return false;
    m_bDecodeNext = true;
    return FinishRawOpen(5, nullptr, false, nullptr);
}

bool QanBHJLossLessDecoder::OpenRawMode14(QanZStorage* storage, uint64_t packedSize)
{
    if (!BeginRawOpen(storage, packedSize, true))
        return false;
    m_bDecodeNext = true;
    return FinishRawOpen(14, nullptr, false, nullptr);
}

bool QanBHJLossLessDecoder::OpenRawMode8(QanZStorage* storage, uint64_t packedSize,
                                         const QanBHJLossLessRawTable8* table)
{
    if (!table || m_bLosslessOpen)
        return false;
    const int32_t symbols = table->m_Kind == 1 ? 13 : 15;
    for (int32_t k = 0; k < symbols; ++k) {
        if (table->m_Lengths[k] < 1 || table->m_Lengths[k] > 16)
            return false;
    }
    if (!BeginRawOpen(storage, packedSize, true))
        return false;
    // Symbols by code length, ties by code word (the bit patterns), ascending:
    // the order in which a canonical table assigns the codes.
    uint8_t order[15];
    for (int32_t k = 0; k < symbols; ++k)
        order[k] = static_cast<uint8_t>(k);
    std::stable_sort(order, order + symbols, [table](uint8_t a, uint8_t b) {
        if (table->m_Lengths[a] != table->m_Lengths[b])
            return table->m_Lengths[a] < table->m_Lengths[b];
        return static_cast<uint16_t>(table->m_Codes[a]) < static_cast<uint16_t>(table->m_Codes[b]);
    });
    QanBHJHuffmanSpec spec{};
    for (int32_t k = 0; k < symbols; ++k) {
        ++spec.m_Counts[table->m_Lengths[order[k]] - 1];
        spec.m_Symbols[k] = order[k];
    }
    bool built = false;
    try {
        CreateTables();
        m_Frame.m_DCSpecs[0] = spec;
        built = m_pDCTables[0].Build(spec.m_Counts, spec.m_Symbols);
    } catch (const QanBHError& error) {
        Fail(error, "QanBHJLossLessDecoder::OpenRawMode8");
    }
    if (!built) {
        Close();
        return false;
    }
    m_Frame.m_Components[0].m_DCTable = 0;
    m_Frame.m_Components[1].m_DCTable = 0;
    m_Frame.m_DCTableCount = 1;
    const int32_t prediction = table->m_InitialPrediction;
    const bool ok = FinishRawOpen(8, nullptr, true, &prediction);
    m_bDecodeNext = true;
    return ok;
}

bool QanBHJLossLessDecoder::OpenRawMode16(QanZStorage* storage, uint64_t packedSize,
                                          const QanBHJLossLessRawTable16* table)
{
    if (!table || m_bLosslessOpen)
        return false;
    QanBHJHuffmanSpec spec{};
    int32_t total = 0;
    for (int32_t n = 0; n < 16; ++n) {
        spec.m_Counts[n] = table->m_Counts[n];
        total += table->m_Counts[n];
    }
    // The counts may name no more symbols than the record holds.
    const int32_t available = std::min(table->m_Symbols.GetValidCount(), QanBHJHuffDTable::kMaxSymbols);
    if (total > available || (total > 0 && !table->m_Symbols.m_Data))
        return false;
    std::copy(table->m_Symbols.m_Data, table->m_Symbols.m_Data + total, spec.m_Symbols);
    if (!BeginRawOpen(storage, packedSize, true))
        return false;
    bool built = false;
    try {
        CreateTables();
        m_Frame.m_DCSpecs[0] = spec;
        built = m_pDCTables[0].Build(spec.m_Counts, spec.m_Symbols);
    } catch (const QanBHError& error) {
        Fail(error, "QanBHJLossLessDecoder::OpenRawMode16");
    }
    if (!built) {
        Close();
        return false;
    }
    m_Frame.m_Components[0].m_DCTable = 0;
    m_Frame.m_Components[1].m_DCTable = 0;
    m_Frame.m_DCTableCount = 1;
    const bool ok = FinishRawOpen(16, nullptr, true, nullptr);
    m_bDecodeNext = true;
    return ok;
}

bool QanBHJLossLessDecoder::OpenRawCodes(QanZStorage* storage, uint64_t packedSize, const QanZBufferINT16U* codeTable,
                                         uint16_t initialPrediction, int32_t mode)
{
    if (!codeTable || m_bLosslessOpen)
        return false;
    if (!BeginRawOpen(storage, packedSize, false))
        return false;
    m_Frame.m_Precision = mode == 10 ? 12 : 14;
    m_Frame.m_Components[0].m_DCTable = 0;
    m_Frame.m_Components[1].m_DCTable = 0;
    m_Frame.m_DCTableCount = 1;
    const int32_t codeCount = codeTable->m_Data ? codeTable->GetValidCount() : 0;
    bool built = false;
    try {
        CreateTables();
        built = m_pDCTables[0].BuildFromCodes(codeTable->m_Data, codeCount);
    } catch (const QanBHError& error) {
        Fail(error, "QanBHJLossLessDecoder::OpenRawCodes");
    }
    if (!built) {
        Close();
        return false;
    }
    // Mode 17 keeps its code words: their high bytes are the prefixes it tests.
    if (mode == 17) {
        for (int32_t k = 0; k < 14 && k < codeCount; ++k)
            m_Frame.m_DCSpecs[0].m_Counts[k] = codeTable->m_Data[k];
    }
    m_Scan = QanBHJScanHeader{1, 0, 0, 0, 7};
    const int32_t prediction = initialPrediction;
    return FinishRawOpen(mode, &m_Scan, true, &prediction);
}

bool QanBHJLossLessDecoder::OpenRawMode10(QanZStorage* storage, uint64_t packedSize,
                                          const QanZBufferINT16U* codeTable, uint16_t initialPrediction)
{
    return OpenRawCodes(storage, packedSize, codeTable, initialPrediction, 10);
}

bool QanBHJLossLessDecoder::OpenRawMode17(QanZStorage* storage, uint64_t packedSize,
                                          const QanZBufferINT16U* codeTable, uint16_t initialPrediction)
{
    return OpenRawCodes(storage, packedSize, codeTable, initialPrediction, 17);
}

// --- Header ------------------------------------------------------------------------

bool QanBHJLossLessDecoder::ReadHeader()
{
    m_State = kStateDecoding;
    ResetFrame(96);
    CreateTables();
    NewReader(false);
    StartKeeping();
    if (!FindStartOfImage()) {
        m_State = kStateFailed;
        return false;
    }
    bool frameSeen = false;
    bool jfif = false;
    for (;;) {
        try {
            const int32_t code = m_pReader->NextMarker();
            if (code == kSOF0 || code == kSOF2)
                return false;
            if (IsForeignFrame(code)) {
                m_State = kStateFailed;
                return false;
            }
            if (code == kSOF3) {
                if (frameSeen)
                    return false;
                frameSeen = true;
                m_FrameMarker = m_Frame.m_FrameMarker = code;
                ParseFrameHeader();
            } else if (code == kDHT) {
                ParseDHT();
            } else if (code == kDQT) {
                ParseDQT();
            } else if (code == kDRI) {
                ParseDRI();
            } else if (QanBHJIsRestartMarker(code)) {
                // Nothing to read.
            } else if (code == kEOI) {
                m_State = kStateComplete;
                return true;
            } else if (code == kAPP0) {
                // Kept under the collect-APP flag, and read until a JFIF segment
                // was found.
                if (!jfif)
                    jfif = ParseJFIF(true);
                else
                    LoadSegment(0, true);
            } else if (code > kAPP0 && code <= kAPP15) {
                LoadSegment(code - kAPP0, true);
            } else if (code == kCOM) {
                LoadSegment(0, false); // read past it
            } else if (code == kSOS) {
                ParseScanHeader();
                // A frame without columns or rows holds nothing (the pixel-copy
                // form counts elements there instead), a lossless scan has no
                // successive approximation, and its point transform must leave
                // at least one bit of the precision.
                const bool empty = m_Mode != kModePixelCopy && (m_Frame.m_Width < 1 || m_Frame.m_Height < 1);
                if (empty || m_Scan.m_Ah != 0 || m_Scan.m_Al >= m_Frame.m_Precision) {
                    m_State = kStateFailed;
                    return false;
                }
                ReplaceStream(new (std::nothrow) QanBHJLosslessHaffmanDecoder);
                if (!m_Stream.Get()) {
                    m_State = kStateFailed;
                    return false;
                }
                m_Stream->m_bSixteenBitDiff = m_bSixteenBitDiff;
                return m_Stream->Init(m_pReader, &m_Scan, &m_Frame, m_pDCTables, nullptr);
            } else {
                m_State = kStateFailed;
                return false;
            }
        } catch (const QanBHError& error) {
            if (error.EndsDecode()) {
                m_State = kStateFailed;
                return false;
            }
            // Any other error loses only its segment.
        }
    }
}

bool QanBHJLossLessDecoder::CheckMode()
{
    const int32_t n = m_Frame.m_ComponentCount;
    switch (m_Mode) {
    case 0:
    case 2:
    case 5:
    case 8:
    case 10:
    case 14:
    case 16:
    case 17:
        return n == 2;
    case 1:
    case 4:
    case 6:
    case 9:
        return n == 2 || n == 4;
    case 3:
        return n >= 1 && n <= 3;
    case 7:
    case 11:
    case 12:
    case 13:
    case 15:
        return n == 3;
    case kModePixelCopy:
        return n == 4;
    default:
        return false;
    }
}

bool QanBHJLossLessDecoder::GetOutputSize(int32_t* width, int32_t* height, int32_t* precision,
                                          int32_t* componentCount)
{
    int32_t w = -1;
    int32_t h = -1;
    const int32_t x = m_Frame.m_Width;
    const int32_t y = m_Frame.m_Height;
    const int32_t nf = m_Frame.m_ComponentCount;
    const int32_t across = m_Frame.m_Geometry.m_MCUsAcross;
    const int32_t rows = m_Frame.m_Geometry.m_MCURows;
    switch (m_Mode) {
    case 0:
        w = x;
        h = 2 * y;
        break;
    case 1:
    case 4:
    case 6:
    case 9:
        w = nf * x;
        h = y;
        break;
    case 2:
        w = 2 * x;
        h = y;
        break;
    case 3:
        w = nf == 2 ? 2 * x : (nf == 3 ? x : -1);
        h = y;
        break;
    case 5:
    case 8:
    case 16:
        w = across;
        h = 2 * rows;
        break;
    case 7:
    case 11:
    case 12:
    case 13:
    case 15:
        w = x;
        h = y;
        break;
    default:
        break;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (precision)
        *precision = m_Frame.m_Precision;
    if (componentCount)
        *componentCount = nf;
    return m_bLosslessOpen;
}

void QanBHJLossLessDecoder::SetSixteenBitDiff(bool on)
{
    m_bSixteenBitDiff = on;
    if (m_Stream.Get())
        m_Stream->m_bSixteenBitDiff = on;
}

int16_t QanBHJLossLessDecoder::GetError()
{
    if (!m_Stream.Get())
        return 0;
    if (m_Stream->m_ErrorCode != 0)
        return m_Stream->m_ErrorCode;
    return m_Stream->GetCacheStatus();
}
