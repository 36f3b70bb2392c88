#include "cam3/qanbh/jpeg/QanBHJpegXferStorage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using namespace QanBHJMarker;

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr int32_t kTailChunk = 65536;

bool IsExifSegment(const QanBHJSegment& segment)
{
    return segment.m_pData && segment.m_pEnd - segment.m_pData >= 6 &&
           std::memcmp(segment.m_pData, kExifHeader, 6) == 0;
}

// Markers that stand alone, without a length and a segment.
bool IsStandalone(int32_t code)
{
    return code == kSOI || code == kEOI || QanBHJIsRestartMarker(code) || code == 0x01;
}

bool IsAppOrComment(int32_t code)
{
    return (code >= kAPP0 && code <= kAPP15) || code == kCOM;
}

} // namespace

// --- QanBHJpegXferStorage ------------------------------------------------------------

int32_t QanBHJpegXferStorage::Read(void* dst, int32_t count)
{
    return QanBHJpegReadStorage::ReadFromStorage(this, m_pSource, dst, count);
}

bool QanBHJpegXferStorage::Progress(int32_t percent)
{
    m_LastReportedPercent = percent;
    return m_pfnProgress ? m_pfnProgress(m_pUser, percent) : true;
}

void QanBHJpegXferStorage::Rewind()
{
    if (m_pSource && m_AttachPosition >= 0 && m_AttachPosition <= INT32_MAX)
        m_pSource->Seek(static_cast<int32_t>(m_AttachPosition), QanZStorage::kSeekBegin);
}

int64_t QanBHJpegXferStorage::GetInputSize()
{
    if (!m_pSource || m_AttachPosition < 0)
        return -1;
    return std::max<int64_t>(0, static_cast<int64_t>(m_pSource->GetSize()) - m_AttachPosition);
}

bool QanBHJpegXferStorage::Attach(QanZStorage* source)
{
    if (!source || m_bAttached)
        return false;
    m_pSource = source;
    m_AttachPosition = source->GetPos();
    m_bAttached = true;
    return true;
}

bool QanBHJpegXferStorage::Transfer(QanBHJImageWriter* writer, const char* keyText, bool writeOutput,
                                    QanZStorage* destination, int32_t type, const QanZBufferINT8U* thumbnail,
                                    bool rebuildThumbnails)
{
    if (writeOutput) {
        if (!destination)
            return false;
        delete m_pOutput;
        auto* output = new (std::nothrow) QanBHJpegWriteStorage(this);
        m_pOutput = output;
        if (!output || !output->Open(destination)) {
            delete m_pOutput;
            m_pOutput = nullptr;
            return false;
        }
    }
    return QanBHJpegXferBase::Transfer(writer, keyText, writeOutput, type, thumbnail, rebuildThumbnails);
}

// --- QanBHJpegAppReplace ---------------------------------------------------------------

bool QanBHJpegAppReplace::Begin(QanZStorage* source, QanZStorage* destination)
{
    delete m_pOutput;
    auto* output = new (std::nothrow) QanBHJpegWriteStorage(this);
    m_pOutput = output;
    if (!output || !output->Open(destination) || !Attach(source))
        return false;
    try {
        NewReader(false);
        return FindStartOfImage();
    } catch (const QanBHError&) {
        return false;
    }
}

void QanBHJpegAppReplace::End()
{
    if (m_pOutput)
        m_pOutput->Close();
    delete m_pOutput;
    m_pOutput = nullptr;
    delete m_pReader;
    m_pReader = nullptr;
}

void QanBHJpegAppReplace::CopyLoaded(int32_t marker, const QanBHJSegment& segment)
{
    CopySegment(marker, segment);
}

int16_t QanBHJpegAppReplace::WriteAppSegment(int32_t n, const QanZBufferINT8U& buffer)
{
    const int32_t count = buffer.GetValidCount();
    if (n < 0 || n > 15 || count < 0 || count + 2 > 65535 || (count > 0 && !buffer.m_Data))
        return -1;
    try {
        WriteSegment(kAPP0 + n, buffer.m_Data, count);
    } catch (const QanBHError& error) {
        if (error.m_Kind == QanBHError::kKindProblem)
            return -1;
        throw;
    }
    return 0;
}

int16_t QanBHJpegAppReplace::CopyTail()
{
    QanZBufferINT8U chunk;
    if (!chunk.Alloc(kTailChunk, true))
        return -1;
    try {
        const int32_t buffered = m_pReader->GetUnread();
        if (buffered > 0) {
            m_pOutput->PutBytes(m_pReader->m_pCur, buffered);
            m_pReader->m_pCur += buffered;
        }
        for (;;) {
            const int64_t left = static_cast<int64_t>(m_pSource->GetSize()) - m_pSource->GetPos();
            if (left <= 0)
                return 0;
            int32_t n = static_cast<int32_t>(std::min<int64_t>(left, kTailChunk));
            const int16_t result = m_pSource->Read(chunk.m_Data, &n);
            if (result != 0)
                return result;
            if (n <= 0)
                return -1;
            m_pOutput->PutBytes(chunk.m_Data, n);
        }
    } catch (const QanBHError&) {
        return m_pOutput->m_Error != 0 ? m_pOutput->m_Error : -1;
    }
}

int16_t QanBHJpegAppReplace::ReplaceExif(QanZStorage* source, QanZStorage* destination, QanZJpegAppContainer* container)
{
    if (!container)
        return -1;
    QanZBufferINT8U app1;
    const int16_t got = container->GetSegment(1, app1, 0);
    if (got != 0)
        return got;
    if (!Begin(source, destination)) {
        End();
        return -1;
    }
    int16_t result = 0;
    try {
        // A first pass over the leading segments finds out whether the file has
        // Exif data: only that segment is replaced, an XMP APP1 stays.
        bool hasExif = false;
        for (;;) {
            const int32_t code = m_pReader->NextMarker();
            if (!IsAppOrComment(code))
                break;
            QanBHJSegment segment;
            segment.Load(m_pReader);
            if (code == kAPP1 && IsExifSegment(segment)) {
                hasExif = true;
                break;
            }
        }
        Rewind();
        NewReader(false);
        if (!FindStartOfImage()) {
            End();
            return -1;
        }
        const uint8_t soi[2] = {0xFF, static_cast<uint8_t>(kSOI)};
        m_pOutput->PutBytes(soi, 2);
        for (;;) {
            const int32_t code = m_pReader->NextMarker();
            QanBHJSegment segment;
            if (IsStandalone(code)) {
                // A marker without a segment ends the leading segments.
                result = WriteAppSegment(1, app1);
                if (result == 0) {
                    const uint8_t marker[2] = {0xFF, static_cast<uint8_t>(code)};
                    m_pOutput->PutBytes(marker, 2);
                }
                break;
            }
            segment.Load(m_pReader);
            if (code == kAPP0 || (hasExif && IsAppOrComment(code) && !(code == kAPP1 && IsExifSegment(segment)))) {
                CopyLoaded(code, segment);
                continue;
            }
            if (code == kAPP1 && IsExifSegment(segment)) {
                result = WriteAppSegment(1, app1);
            } else {
                // No Exif data: the new segment comes right after the APP0 ones.
                result = WriteAppSegment(1, app1);
                if (result == 0)
                    CopyLoaded(code, segment);
            }
            break;
        }
    } catch (const QanBHError&) {
        result = -1;
    }
    if (result == 0)
        result = CopyTail();
    End();
    return result;
}

int16_t QanBHJpegAppReplace::ReplaceAllApp(QanZStorage* source, QanZStorage* destination,
                                           QanZJpegAppContainer* container)
{
    if (!Begin(source, destination)) {
        End();
        return -1;
    }
    int16_t result = 0;
    try {
        const uint8_t soi[2] = {0xFF, static_cast<uint8_t>(kSOI)};
        m_pOutput->PutBytes(soi, 2);
        for (int32_t n = 0; container && n < 16 && result == 0; ++n) {
            if (container->GetSegmentCount(n) <= 0)
                continue;
            QanZBufferINT8U segment;
            result = container->GetSegment(n, segment, 0);
            if (result == 0)
                result = WriteAppSegment(n, segment);
        }
        while (result == 0) {
            const int32_t code = m_pReader->NextMarker();
            if (code == kSOS) {
                const uint8_t sos[2] = {0xFF, static_cast<uint8_t>(kSOS)};
                m_pOutput->PutBytes(sos, 2);
                break;
            }
            if (code != kSOF0 && code != kDHT && code != kDQT && !IsAppOrComment(code)) {
                result = -1;
                break;
            }
            QanBHJSegment segment;
            segment.Load(m_pReader);
            if (!IsAppOrComment(code))
                CopyLoaded(code, segment);
        }
    } catch (const QanBHError&) {
        result = -1;
    }
    if (result == 0)
        result = CopyTail();
    End();
    return result;
}

int16_t QanBHJpegAppReplace::StripApp(QanZStorage* source, QanZStorage* destination)
{
    return ReplaceAllApp(source, destination, nullptr);
}

// --- QanBHJpegXfer ---------------------------------------------------------------------

QanBHJpegXfer::~QanBHJpegXfer()
{
    Close();
}

int32_t QanBHJpegXfer::Read(void* dst, int32_t count)
{
    return QanBHJpegRead::ReadFromFile(m_pInputFile, dst, count);
}

bool QanBHJpegXfer::Progress(int32_t percent)
{
    return m_pfnProgress ? m_pfnProgress(m_pUser, percent) : true;
}

void QanBHJpegXfer::Rewind()
{
    if (m_pInputFile)
        m_pInputFile->Seek(0, 0);
}

int64_t QanBHJpegXfer::GetInputSize()
{
    return m_pInputFile ? m_pInputFile->GetSize() : -1;
}

bool QanBHJpegXfer::OpenFile(const char* path)
{
    if (m_pInputFile || !path)
        return false;
    m_pInputFile = QanBHJpegRead::OpenInputFile(path);
    if (!m_pInputFile)
        return false;
    m_InputPath = path;
    return true;
}

bool QanBHJpegXfer::Close()
{
    if (!m_pInputFile)
        return false;
    m_pInputFile->Close();
    delete m_pInputFile;
    m_pInputFile = nullptr;
    return true;
}

bool QanBHJpegXfer::Transfer(QanBHJImageWriter* writer, const char* keyText, bool writeOutput,
                             const char* outputPath, int32_t type, const QanZBufferINT8U* thumbnail,
                             bool rebuildThumbnails)
{
    if (writeOutput) {
        delete m_pOutput;
        auto* output = new (std::nothrow) QanBHJpegWrite(this);
        m_pOutput = output;
        if (!output || !outputPath || !output->OpenFile(outputPath)) {
            delete m_pOutput;
            m_pOutput = nullptr;
            return false;
        }
    }
    return QanBHJpegXferBase::Transfer(writer, keyText, writeOutput, type, thumbnail, rebuildThumbnails);
}
