// The transcoder's run: the marker loop with the handling of every segment, the
// header pre-scan and the end of the image. The coefficient transforms and the
// re-encoding are in QanBHJpegXferOutput.cpp.
#include "cam3/qanbh/jpeg/QanBHJpegXferBase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

using namespace QanBHJMarker;

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr int32_t kMaxSegmentPayload = 65533;

bool IsUnsupportedFrame(int32_t code)
{
    return (code >= 0xC1 && code <= 0xC3) || (code >= 0xC5 && code <= 0xCB) || (code >= 0xCD && code <= 0xCF);
}

bool IsTurn(int32_t type)
{
    return type == QanBHJpegXferBase::kTypeRotate90 || type == QanBHJpegXferBase::kTypeRotate180 ||
           type == QanBHJpegXferBase::kTypeRotate270;
}

int32_t TurnDegrees(int32_t type)
{
    switch (type) {
    case QanBHJpegXferBase::kTypeRotate90: return 90;
    case QanBHJpegXferBase::kTypeRotate180: return 180;
    case QanBHJpegXferBase::kTypeRotate270: return 270;
    default: return 0;
    }
}

// Orientations as maps of shown positions from stored ones, (x, y) -> (a x + b y,
// c x + d y) with y pointing down.
struct Map2 {
    int32_t a, b, c, d;
    bool operator==(const Map2& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
    Map2 operator*(const Map2& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
    }
};

constexpr Map2 kOrientations[8] = {
    {1, 0, 0, 1},   // 1
    {-1, 0, 0, 1},  // 2 mirrored left to right
    {-1, 0, 0, -1}, // 3 turned 180
    {1, 0, 0, -1},  // 4 mirrored top to bottom
    {0, 1, 1, 0},   // 5 transposed
    {0, -1, 1, 0},  // 6 turned 90 clockwise
    {0, -1, -1, 0}, // 7 transverse
    {0, 1, -1, 0},  // 8 turned 270 clockwise
};

Map2 Turn(int32_t degrees)
{
    switch (((degrees % 360) + 360) % 360) {
    case 90: return kOrientations[5];
    case 180: return kOrientations[2];
    case 270: return kOrientations[7];
    default: return kOrientations[0];
    }
}

} // namespace

QanBHJpegXferBase::QanBHJpegXferBase()
{
    m_FirstDensity = m_SecondDensity = kDefaultDensity;
}

QanBHJpegXferBase::~QanBHJpegXferBase()
{
    delete m_pXferTable;
    delete m_pBitWriter;
    delete m_pOutput;
    delete[] m_pEncodeTables;
}

int32_t QanBHJpegXferBase::ComposeOrientation(int32_t orientation, int32_t turnDegrees, int32_t shownTurnDegrees)
{
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    // Shown = O P = O T^-1 P' for the turned pixels P' = T P; the output must show
    // S O P, so its orientation is S O T^-1.
    const Map2 result = Turn(shownTurnDegrees) * kOrientations[orientation - 1] * Turn(360 - turnDegrees);
    for (int32_t i = 0; i < 8; ++i)
        if (kOrientations[i] == result)
            return i + 1;
    return 1;
}

// --- Output bytes --------------------------------------------------------------------

void QanBHJpegXferBase::Put(const uint8_t* data, int32_t count)
{
    if (m_pOutput && count > 0)
        m_pOutput->PutBytes(data, count);
}

void QanBHJpegXferBase::Put16(int32_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Put(bytes, 2);
}

void QanBHJpegXferBase::WriteSegment(int32_t marker, const uint8_t* payload, int32_t length)
{
    if (!m_pOutput)
        return;
    if (length < 0 || length > kMaxSegmentPayload)
        QanBHError::Throw(QanBHJXERR(kJpegErrSegmentShort));
    const uint8_t head[2] = {0xFF, static_cast<uint8_t>(marker)};
    Put(head, 2);
    Put16(length + 2);
    Put(payload, length);
}

void QanBHJpegXferBase::CopySegment(int32_t marker, const QanBHJSegment& segment)
{
    if (m_pOutput && segment.m_pData)
        WriteSegment(marker, segment.m_pData, static_cast<int32_t>(segment.m_pEnd - segment.m_pData));
}

bool QanBHJpegXferBase::CloseOutput(bool complete)
{
    if (!m_pOutput)
        return false;
    if (m_pBitWriter)
        delete m_pBitWriter;
    m_pBitWriter = nullptr;
    m_pOutput->m_bStreamComplete = complete;
    const bool closed = m_pOutput->Close();
    delete m_pOutput;
    m_pOutput = nullptr;
    return closed && complete;
}

// --- Segments --------------------------------------------------------------------------

void QanBHJpegXferBase::ReadFrameHeader()
{
    ParseFrameHeader();
    // Quantisation tables 0 to 2 only.
    if (m_Frame.m_QuantTableCount >= kJpegMaxTables)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    if (!m_pOutput)
        return;
    if (m_Frame.m_Width < 1 || m_Frame.m_Height < 1)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    // The MCU reordering of a turn moves the blocks of the first component only.
    if (IsTurn(m_Type))
        for (int32_t c = 1; c < m_Frame.m_ComponentCount; ++c)
            if (m_Frame.m_Geometry.m_Blocks[c] != 1)
                QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    MakeOutputFrame(&m_OutFrame, m_Type);
    if (m_OutFrame.m_Width < 1 || m_OutFrame.m_Height < 1)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    if (!m_bExifRewritten) {
        WriteFrameHeader(kSOF0, m_OutFrame);
        m_bFrameWritten = true;
    }
}

void QanBHJpegXferBase::ReadQuantTables()
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    if (m_pOutput) {
        if (m_Type == kTypeRotate90 || m_Type == kTypeRotate270)
            WriteTransposedQuantTables(segment);
        else
            CopySegment(kDQT, segment);
    }
    ParseDQTSegment(segment);
}

void QanBHJpegXferBase::ReadJfif(int32_t marker)
{
    QanBHJSegment segment;
    segment.Load(m_pReader);
    if (!m_bJfifSeen) {
        if (ParseJFIFSegment(segment)) {
            m_bJfifSeen = true;
            WriteJfif();
        } else {
            CopySegment(marker, segment);
        }
    }
}

void QanBHJpegXferBase::WriteJfif()
{
    uint8_t payload[14] = {'J', 'F', 'I', 'F', 0, 1, 1, 1};
    payload[8] = static_cast<uint8_t>(m_Frame.m_XDensity >> 8);
    payload[9] = static_cast<uint8_t>(m_Frame.m_XDensity);
    payload[10] = static_cast<uint8_t>(m_Frame.m_YDensity >> 8);
    payload[11] = static_cast<uint8_t>(m_Frame.m_YDensity);
    payload[12] = payload[13] = 0;
    WriteSegment(kAPP0, payload, sizeof payload);
}

void QanBHJpegXferBase::WriteJfxx(const QanZBufferINT8U& thumbnail)
{
    const int32_t n = thumbnail.GetValidCount();
    if (!m_pOutput || !thumbnail.m_Data || n < 1 || n + 6 > kMaxSegmentPayload)
        return;
    const uint8_t head[10] = {0xFF,
                              static_cast<uint8_t>(kAPP0),
                              static_cast<uint8_t>((n + 8) >> 8),
                              static_cast<uint8_t>(n + 8),
                              'J',
                              'F',
                              'X',
                              'X',
                              0,
                              0x10};
    Put(head, sizeof head);
    Put(thumbnail.m_Data, n);
}

bool QanBHJpegXferBase::RewriteExif(QanBHJSegment& segment, const QanZBufferINT8U* thumbnail, const int32_t* size,
                                    bool rebuildThumbnail)
{
    const int32_t length = static_cast<int32_t>(segment.m_pEnd - segment.m_pData) - 6;
    if (!segment.m_pData || length <= 0)
        return false;
    QanZStorageMemBrowse source(segment.m_pData + 6, static_cast<uint32_t>(length));
    QanZTiffExif exif;
    // The thumbnail is read as well, so that it is kept or replaced.
    exif.SetThumbnailEnabled(true);
    if (exif.Read(&source) != 0)
        return false;
    QanZStDeleter<QanZTiffExif> made;
    made.Reset(exif.MakeUpForJpeg(size ? size[0] : -1, size ? size[1] : -1, -1, -1, -1, -1, nullptr, true, true, 1,
                                  1, 0x220, nullptr));
    if (!made.Get())
        return false;
    // The orientation follows what was done to the pixels: a scramble keeps it; a
    // turn keeps the shown picture's mirroring and turns it with the pixels
    // unless the caller chose the result.
    const int32_t old = exif.GetOrientation(0);
    int32_t orientation = old >= 1 && old <= 8 ? old : 1;
    if (m_Type != kTypeScramble) {
        const int32_t turn = TurnDegrees(m_Type);
        orientation = m_OutputOrientation >= 1 && m_OutputOrientation <= 8
                          ? m_OutputOrientation
                          : ComposeOrientation(orientation, turn, m_ShownTurn >= 0 ? m_ShownTurn : turn);
    }
    made->SetOrientation(static_cast<uint16_t>(orientation), 0);
    if (rebuildThumbnail && exif.HasThumbnail())
        made->SetThumbnail(thumbnail, 72, 72);
    QanZStorageMemoryWrite out;
    if (made->Write(&out) != 0)
        return false;
    const int32_t n = out.GetSize();
    if (n < 1 || n + 6 > kMaxSegmentPayload || !out.GetBuffer())
        return false;
    const uint8_t head[10] = {0xFF, static_cast<uint8_t>(kAPP1), static_cast<uint8_t>((n + 8) >> 8),
                              static_cast<uint8_t>(n + 8), 'E', 'x', 'i', 'f', 0, 0};
    Put(head, sizeof head);
    Put(out.GetBuffer(), n);
    return true;
}

// --- The header pre-scan ---------------------------------------------------------------

bool QanBHJpegXferBase::ReadHeaderInfo(QANBHJIMAGEINFO* info, QANBHJIMAGEINFO* outputInfo, int32_t type)
{
    QanBHJPEGEncoder* output = m_pOutput;
    // The pre-scan writes nothing.
    m_pOutput = nullptr;
    struct Restore {
        QanBHJpegXferBase* x;
        QanBHJPEGEncoder* output;
        ~Restore() { x->m_pOutput = output; }
    } restore{this, output};
    try {
        CreateTables();
        ResetFrame(72);
        QANBHJIMAGEINFO& f = m_Frame;
        f.m_Precision = f.m_Width = f.m_Height = 0;
        f.m_ComponentCount = 0;
        f.m_FrameMarker = 0;
        NewReader(false);
        if (!FindStartOfImage())
            return false;
        bool jfif = false;
        for (;;) {
            const int32_t code = m_pReader->NextMarker();
            if (code == kSOF0) {
                m_FrameMarker = m_Frame.m_FrameMarker = code;
                ParseFrameHeader();
                if (m_Frame.m_QuantTableCount >= kJpegMaxTables)
                    QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
                if (info)
                    *info = m_Frame;
                if (outputInfo) {
                    QanBHJFrameInfo out;
                    const int32_t saved = m_Type;
                    m_Type = type;
                    MakeOutputFrame(&out, type);
                    m_Type = saved;
                    *outputInfo = out;
                }
                return true;
            }
            if (IsUnsupportedFrame(code) && code != 0xC8) {
                m_Frame.m_FrameMarker = code;
                if (info)
                    *info = m_Frame;
                return outputInfo == nullptr;
            }
            if (code == kEOI)
                return false;
            if (QanBHJIsRestartMarker(code) || code == kSOI)
                continue;
            if (code == kAPP0 && !jfif) {
                QanBHJSegment segment;
                segment.Load(m_pReader);
                jfif = ParseJFIFSegment(segment);
                continue;
            }
            if (!m_pReader->SkipSegment())
                return false;
        }
    } catch (const QanBHError&) {
        return false;
    }
}

QanBHJCoefWriterBase* QanBHJpegXferBase::CreateCoefWriter(int32_t marker, QanBHJFrameInfo* frame,
                                                          QanBHJImageWriter* imageWriter, bool)
{
    if (marker != kSOF0 || frame->m_Width < 1 || frame->m_Height < 1 || !imageWriter)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    // Every block costs at least two bits of coded data: a frame the input
    // cannot hold is refused before its coefficients are allocated.
    const QanBHJMCUGeometry& g = frame->m_Geometry;
    const int64_t blocks = static_cast<int64_t>(g.m_MCUsAcross) * g.m_MCURows * g.m_BlocksPerMCU;
    const int64_t input = GetInputSize();
    if (input >= 0 && blocks > input * 4 + 4096)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    frame->m_OutputWidth = frame->m_Width;
    frame->m_OutputHeight = frame->m_Height;
    try {
        return new QanBHJCoefWriteBuffer(frame, imageWriter);
    } catch (const std::bad_alloc&) {
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    }
}

bool QanBHJpegXferBase::GetImageInfo(QanBHJFrameInfo* frame)
{
    return frame && ReadHeaderInfo(frame, nullptr, kTypeNone);
}

// --- The run ---------------------------------------------------------------------------

bool QanBHJpegXferBase::Transfer(QanBHJImageWriter* writer, const char* keyText, bool writeOutput, int32_t type,
                                 const QanZBufferINT8U* thumbnail, bool rebuildThumbnails)
{
    m_LastPercent = -1;
    m_ProgressUnits = 0;
    m_bDCOnly = false;
    m_bContinue = true;
    m_Type = type;
    m_State = kStateDecoding;
    m_ScansDecoded = 0;
    m_Warning = 0;
    m_bDataEnded = false;
    if (writeOutput) {
        m_KeyText = keyText ? keyText : "";
        delete m_pXferTable;
        m_pXferTable = nullptr;
    }
    // An output is a transform of the image: no copy in the input's order.
    const bool typeOk = type == kTypeScramble || IsTurn(type) || (!writeOutput && type == kTypeNone);
    if (!writer || (writeOutput && !m_pOutput) || !typeOk) {
        if (m_pOutput)
            CloseOutput(false);
        m_State = kStateFailed;
        return false;
    }
    if (!writeOutput && m_pOutput)
        CloseOutput(false);
    auto fail = [this]() {
        if (m_pOutput)
            CloseOutput(false);
        if (m_State == kStateDecoding)
            m_State = kStateFailed;
        return false;
    };
    m_pDeliveryKey = writeOutput ? nullptr : keyText;
    if (writeOutput && IsTurn(type)) {
        if (!ReadHeaderInfo(nullptr, &m_PrescanOutput, type))
            return fail();
        Rewind();
    }
    try {
        CreateTables();
        if (!m_pEncodeTables)
            m_pEncodeTables = new (std::nothrow) QanBHJHuffmanCodeTable[kJpegMaxTables];
        if (!m_pEncodeTables)
            return fail();
        ResetFrame(96);
        m_Frame.m_ComponentCount = 0;
        DeleteRun();
        NewReader(false);
        if (!FindStartOfImage())
            return fail();
        if (m_pOutput) {
            const uint8_t soi[2] = {0xFF, static_cast<uint8_t>(kSOI)};
            Put(soi, 2);
        }
        m_bExifRewritten = m_bJfifSeen = m_bFrameSeen = m_bFrameWritten = m_bScanSeen = false;
        AddProgress(0);
    } catch (const QanBHError&) {
        return fail();
    }

    for (;;) {
        int32_t code = -1;
        try {
            code = m_pReader->NextMarker();
            if (code == kSOF0 && m_bFrameSeen)
                code = kEOI;
            if (code == kEOI) {
                if (!m_bScanSeen || !m_pCoefWriter)
                    return fail();
                EndOfImage();
                if (m_pOutput && !CloseOutput(true)) {
                    m_State = kStateFailed;
                    return false;
                }
                m_State = kStateComplete;
                return true;
            }
            if (code == kSOF0) {
                m_FrameMarker = m_Frame.m_FrameMarker = code;
                ReadFrameHeader();
                m_pImageWriter = writer;
                m_pCoefWriter = CreateCoefWriter(code, &m_Frame, writer, false);
                const QanBHJMCUGeometry& g = m_Frame.m_Geometry;
                writer->SetMCUGrid(g.m_MCUsAcross, g.m_MCURows, g.m_HMax, g.m_VMax);
                if (m_pOutput && type == kTypeScramble) {
                    m_pXferTable = new (std::nothrow) QanBHXferTable;
                    const int64_t n = static_cast<int64_t>(g.m_MCUsAcross) * g.m_MCURows;
                    if (!m_pXferTable || n > INT32_MAX || !m_pXferTable->Seed(m_KeyText.GetText(), int32_t(n)))
                        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
                }
                m_bFrameSeen = true;
            } else if (IsUnsupportedFrame(code)) {
                QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
            } else if (code == kDHT) {
                ParseDHT();
            } else if (QanBHJIsRestartMarker(code)) {
                // Nothing to read.
            } else if (code == kSOS) {
                // With an output the one scan must hold every coefficient of every
                // component: a baseline image coded in several scans is refused.
                if (m_pOutput && m_bScanSeen)
                    QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemScanComponents));
                DecodeScan(true, nullptr);
                // The scan decoder passes over damaged data; a transcode of it
                // would write the damage into a good-looking file.
                if (m_Warning)
                    QanBHError::Throw(QanBHJXPROBLEM(m_Warning));
                ++m_ScansDecoded;
                m_bScanSeen = true;
                // The scan is read: the progress reaches its end whether or not
                // restart intervals moved it on the way.
                if (m_ProgressUnits < kScanProgress)
                    AddProgress(kScanProgress - m_ProgressUnits);
                if (m_pOutput && (m_Scan.m_ComponentMask + 1 != (1 << m_Frame.m_ComponentCount) ||
                                  m_Scan.m_Ss != 0 || m_Scan.m_Se != 63 || m_Scan.m_Ah != 0 || m_Scan.m_Al != 0))
                    QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemScanComponents));
                if (!m_bContinue) {
                    // Stopped on request: nothing is delivered as a result.
                    m_State = kStateCancelled;
                    return fail();
                }
            } else if (code == kDQT) {
                ReadQuantTables();
            } else if (code == kDRI) {
                ParseDRI();
            } else if (code == kAPP0) {
                if (!m_bJfifSeen) {
                    ReadJfif(code);
                } else {
                    QanBHJSegment segment;
                    segment.Load(m_pReader);
                    const int32_t length = static_cast<int32_t>(segment.m_pEnd - segment.m_pData);
                    const bool jfxx = length > 6 && std::memcmp(segment.m_pData, "JFXX", 5) == 0;
                    if (!jfxx || !rebuildThumbnails)
                        CopySegment(code, segment);
                    else if (thumbnail)
                        WriteJfxx(*thumbnail);
                }
            } else if (code == kAPP1) {
                QanBHJSegment segment;
                segment.Load(m_pReader);
                const int32_t length = static_cast<int32_t>(segment.m_pEnd - segment.m_pData);
                if (m_bExifRewritten || length <= 5 || std::memcmp(segment.m_pData, kExifHeader, 6) != 0) {
                    CopySegment(code, segment);
                } else {
                    m_bExifRewritten = true;
                    bool rewritten = false;
                    if (m_pOutput) {
                        const bool turned = IsTurn(type);
                        const int32_t size[2] = {m_PrescanOutput.m_Width, m_PrescanOutput.m_Height};
                        rewritten =
                            RewriteExif(segment, thumbnail, turned ? size : nullptr, turned && rebuildThumbnails);
                    }
                    // Exif data that cannot be read or written again goes through
                    // unchanged rather than being lost.
                    if (!rewritten)
                        CopySegment(code, segment);
                }
            } else {
                QanBHJSegment segment;
                segment.Load(m_pReader);
                CopySegment(code, segment);
            }
        } catch (const QanBHError& error) {
            if (error.IsProblem(kJpegProblemEndOfData)) {
                // The data ends early: the writer gets what was decoded; nothing
                // transcoded is kept.
                if (!m_pOutput && m_pCoefWriter) {
                    try {
                        m_pCoefWriter->Deliver(keyText, 0, -1);
                    } catch (const QanBHError&) {
                    }
                }
                return fail();
            }
            // A segment around the image that cannot be read is passed over; an
            // error in what makes the image, or in writing, ends the run.
            const bool aside = code == kCOM || (code >= kAPP0 && code <= kAPP15);
            if (!aside || error.IsError(kJpegErrStopped) || error.IsProblem(kJpegProblemWrite) ||
                error.IsError(kJpegErrNoMemory) || error.EndsDecode()) {
                if (error.IsError(kJpegErrStopped))
                    m_State = kStateCancelled;
                return fail();
            }
        }
    }
}

void QanBHJpegXferBase::EndOfImage()
{
    if (!m_pOutput) {
        m_pCoefWriter->Deliver(m_pDeliveryKey, 0, -1);
        AddProgress(kScanProgress);
        return;
    }
    // Output restart interval: the same number of whole MCU rows, or the same
    // number of MCUs; none when that does not fit the 16-bit field.
    const int32_t interval = m_Frame.m_RestartInterval;
    const int32_t across = m_Frame.m_Geometry.m_MCUsAcross;
    int64_t outInterval = 0;
    if (interval > 0) {
        outInterval = interval % across == 0
                          ? static_cast<int64_t>(interval / across) * m_OutFrame.m_Geometry.m_MCUsAcross
                          : interval;
        if (outInterval > 65535)
            outInterval = 0;
    }
    m_OutFrame.m_RestartInterval = static_cast<int32_t>(outInterval);
    TransformAndCollect();
    WriteHuffmanTables(m_OutFrame, 0);
    WriteRestartInterval(m_OutFrame);
    if (!m_bFrameWritten) {
        WriteFrameHeader(kSOF0, m_OutFrame);
        m_bFrameWritten = true;
    }
    if (!WriteScan())
        QanBHError::Throw(QanBHJXPROBLEM(kJpegProblemHuffTable));
    const uint8_t eoi[2] = {0xFF, static_cast<uint8_t>(kEOI)};
    Put(eoi, 2);
}
