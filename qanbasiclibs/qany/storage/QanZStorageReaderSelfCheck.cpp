#include "qanbasiclibs/qany/storage/QanZStorageReaderSelfCheck.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/Clock.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qany/storage/QanZStorageCache.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"
#include "qanbasiclibs/qany/storage/QanZStorageTools.h"

namespace {

std::atomic<int64_t> g_StopwatchStart{0};

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ \t \t!#$%&'()=+-/*[]{}|\r\n\r\n\r\n\r\n";
static_assert(sizeof kAlphabet - 1 == 66);

void FillRandom(uint8_t* bytes, uint8_t* text, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (bytes)
            bytes[i] = static_cast<uint8_t>(std::min(255, QanZRand() * 256 / kQanZRandMax));
        text[i] = static_cast<uint8_t>(kAlphabet[std::min(65, 66 * QanZRand() / kQanZRandMax)]);
    }
}

// Byte at the reader's position, refilling the window when it leaves it.
int16_t ReadByte(QanZStorageReader& reader, uint8_t* out)
{
    if (reader.m_Position < reader.m_WindowStart || reader.m_Position >= reader.m_WindowEnd) {
        if (const int16_t status = reader.FillBuffer(); status != 0)
            return status;
    }
    *out = reader.m_Buffer.GetData()[reader.m_Position - reader.m_WindowStart];
    ++reader.m_Position;
    return 0;
}

// The three line readers over one text. The line readers that return empty
// lines skip them, as the cached reader does.
struct LineReaders {
    LineReaders(const uint8_t* text, int32_t n)
        : a(text, static_cast<uint32_t>(n)), b(text, static_cast<uint32_t>(n)), c(text, static_cast<uint32_t>(n)),
          strIO(&a, 4, false), reader(&c)
    {
    }
    bool ReadStrIO(QanZString* line) { return strIO.GetString(*line); }
    bool ReadTools(QanZStringEx2* line)
    {
        while (QanZStorageTools::ReadString(&b, line, false) == 0)
            if (static_cast<const char*>(*line)[0] != '\0')
                return true;
        return false;
    }
    bool ReadReader(QanZString* line)
    {
        while (reader.ReadString(line) == 0)
            if (static_cast<const char*>(*line)[0] != '\0')
                return true;
        return false;
    }
    QanZStorageMemBrowse a, b, c;
    QanZStorageStrIO strIO;
    QanZStorageReader reader;
};

} // namespace

void QanZStopwatchStart()
{
    g_StopwatchStart = platform::performanceCounter();
}

int64_t QanZStopwatchMicroseconds()
{
    return platform::ticksToMicroseconds(platform::performanceCounter() - g_StopwatchStart.load(),
                                         platform::performanceFrequency());
}

int16_t QanZStorageReaderSelfCheck(const QanZStorageReaderSelfCheckSizes& sizes)
{
    const int32_t n = sizes.m_BufferBytes;
    if (n < 64)
        return -1;
    QanZBufferINT8U bytesBuffer, textBuffer, workBuffer;
    uint8_t* bytes = bytesBuffer.Alloc(n, true);
    uint8_t* text = textBuffer.Alloc(n, true);
    uint8_t* work = workBuffer.Alloc(n, true);
    if (!bytes || !text || !work)
        return -1;
    QanZSRand(0);
    for (int32_t i = 0; i < 5; ++i)
        QanZRand();
    FillRandom(bytes, text, n);

    QanZStorageMemBrowse direct(bytes, static_cast<uint32_t>(n));
    QanZStorageMemBrowse behind(bytes, static_cast<uint32_t>(n));
    auto reader = std::make_unique<QanZStorageReader>(&behind);

    QanZDebug::TracePrintf("Storage からの直接リードと同一結果となるかどうかのテスト");
    for (int32_t pass = 0; pass < sizes.m_BytePasses; ++pass) {
        if (pass % n == 0)
            QanZDebug::TracePrintf(".");
        int32_t p;
        if (pass % 100 == 5)
            p = std::min(n - 1, n - 32 + QanZRand() * 32 / kQanZRandMax);
        else
            p = std::min(n - 1, static_cast<int32_t>(static_cast<int64_t>(QanZRand()) * n / kQanZRandMax));
        if (pass >= 2 && pass % 10 == 5) {
            reader->Detach();
            if (behind.GetPos() != direct.GetPos())
                return -1;
            reader = std::make_unique<QanZStorageReader>(&behind);
        }
        if (const int16_t status = direct.Seek(p, 1); status != 0)
            return status;
        const bool inWindow = p >= reader->m_WindowStart && p < reader->m_WindowEnd;
        if (!inWindow && (p < 0 || p > behind.GetSize()))
            return -1;
        reader->m_Position = p;
        int32_t count = std::min(32, n - p);
        const int32_t wanted = count;
        if (const int16_t status = direct.Read(work, &count); status != 0)
            return status;
        if (count != wanted)
            return -1;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t b;
            if (const int16_t status = ReadByte(*reader, &b); status != 0)
                return status;
            if (b != work[i])
                return -1;
        }
    }
    QanZDebug::TracePrintf("完了\n");

    QanZDebug::TracePrintf("QanZStorageStrIO::GetString(), QanZStorageTools::ReadString(), "
                           "QanZStorageReader::ReadString() で同一の結果となるかどうかのテスト");
    for (int32_t pass = 0; pass < sizes.m_StringPasses; ++pass) {
        if (pass == 0)
            QanZDebug::TracePrintf(".");
        {
            LineReaders lines(text, n);
            while (true) {
                QanZString s1, s3;
                QanZStringEx2 s2;
                const bool r1 = lines.ReadStrIO(&s1), r2 = lines.ReadTools(&s2), r3 = lines.ReadReader(&s3);
                if (r1 != r2 || r1 != r3) {
                    QanZDebug::TracePrintf("StorageReader の結果が一致しません(戻り値)。\nQanZStorageStrIO::GetString() "
                                           "%d\nQanZStorageTools::ReadString() %d\nQanZStorageReader::ReadString() "
                                           "%d\n",
                                           r1, r2, r3);
                    return -1;
                }
                if (!r1)
                    break;
                if (std::strcmp(s1.GetText(), static_cast<const char*>(s2)) != 0 || std::strcmp(s1.GetText(), s3.GetText()) != 0) {
                    QanZDebug::TracePrintf("StorageReader の結果が一致しません。\nQanZStorageStrIO::GetString() "
                                           "%s\nQanZStorageTools::ReadString() %s\nQanZStorageReader::ReadString() "
                                           "%s\n",
                                           s1.GetText(), static_cast<const char*>(s2), s3.GetText());
                    return -1;
                }
            }
        }
        FillRandom(nullptr, text, n);
    }
    QanZDebug::TracePrintf("完了\n");

    // Timings.
    direct.Seek(0, 1);
    reader = std::make_unique<QanZStorageReader>(&behind);
    reader->m_Position = 0;
    int64_t sumDirect = 0, sumReader = 0;
    QanZStopwatchStart();
    for (int32_t i = 0; i < n; ++i) {
        uint8_t b;
        int32_t one = 1;
        if (const int16_t status = direct.Read(&b, &one); status != 0)
            return status;
        sumDirect += b;
    }
    QanZDebug::TracePrintf("Storage からの直接リード時間 %d μ秒\n", static_cast<int32_t>(QanZStopwatchMicroseconds()));
    QanZStopwatchStart();
    for (int32_t i = 0; i < n; ++i) {
        uint8_t b;
        if (const int16_t status = ReadByte(*reader, &b); status != 0)
            return status;
        sumReader += b;
    }
    QanZDebug::TracePrintf("QanZStorageReader 経由リード時間 %d μ秒\n", static_cast<int32_t>(QanZStopwatchMicroseconds()));
    if (sumDirect != sumReader)
        return -1;

    const int32_t lineReads = 1000;
    {
        auto lines = std::make_unique<LineReaders>(text, n);
        QanZStopwatchStart();
        for (int32_t i = 0; i < lineReads; ++i) {
            QanZString s;
            if (!lines->ReadStrIO(&s)) {
                lines = std::make_unique<LineReaders>(text, n);
                lines->ReadStrIO(&s);
            }
        }
        QanZDebug::TracePrintf("QanZStorageStrIO 経由Stringリード時間 %d μ秒\n",
                               static_cast<int32_t>(QanZStopwatchMicroseconds()));
    }
    {
        auto lines = std::make_unique<LineReaders>(text, n);
        QanZStopwatchStart();
        for (int32_t i = 0; i < lineReads; ++i) {
            QanZStringEx2 s;
            if (!lines->ReadTools(&s)) {
                lines = std::make_unique<LineReaders>(text, n);
                lines->ReadTools(&s);
            }
        }
        QanZDebug::TracePrintf("QanZStorageTools::ReadString() 経由Stringリード時間 %d μ秒\n",
                               static_cast<int32_t>(QanZStopwatchMicroseconds()));
    }
    {
        auto lines = std::make_unique<LineReaders>(text, n);
        QanZStopwatchStart();
        for (int32_t i = 0; i < lineReads; ++i) {
            QanZString s;
            if (!lines->ReadReader(&s)) {
                lines = std::make_unique<LineReaders>(text, n);
                lines->ReadReader(&s);
            }
        }
        QanZDebug::TracePrintf("QanZStorageReader 経由Stringリード時間 %d μ秒\n",
                               static_cast<int32_t>(QanZStopwatchMicroseconds()));
    }
    return 0;
}
