#include "qanbasiclibs/qanz/formats/QanZFileReadAnalizer.h"

#include <algorithm>

#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

// Probability below which the walks stop and jump targets are not taken.
constexpr double kThreshold = 0.4;
// Weight of a block without a record in the forward walk.
constexpr double kUnknownBlock = 0.8;

} // namespace

QanZFileReadAnalizer::QanZFileReadAnalizer(int32_t blockSize) : m_BlockSize(blockSize > 0 ? blockSize : 65536) {}

int16_t QanZFileReadAnalizer::ExpandBlocks(int32_t index)
{
    const int32_t n = m_Blocks.GetCount();
    if (index < 0 || n >= index + 1)
        return 0;
    if (index == INT32_MAX || !m_Blocks.Realloc(index + 1))
        return kErrNoMemory;
    for (int32_t i = n; i <= index; ++i) {
        _BLOCK& b = m_Blocks.GetData()[i];
        b.Start = m_BlockSize;
        b.End = 0;
        b.Max = 0;
        for (auto& slot : b.Nxt) {
            slot.Block = kSlotEmpty;
            slot.Count = 0;
        }
    }
    return 0;
}

int16_t QanZFileReadAnalizer::ResetBlockSize(int32_t blockSize)
{
    if (blockSize <= 0)
        return -1;
    const int64_t covered = static_cast<int64_t>(m_Blocks.GetCount()) * m_BlockSize - 1;
    m_LastBlock = -1;
    m_Blocks.DeleteFunc();
    m_BlockSize = blockSize;
    const int64_t last = covered / blockSize;
    return ExpandBlocks(static_cast<int32_t>(std::min<int64_t>(last, INT32_MAX - 1)));
}

int16_t QanZFileReadAnalizer::BeginAnalyze(int64_t size)
{
    if (m_Active)
        return 1;
    if (size > 0) {
        const int64_t last = (size - 1) / m_BlockSize;
        if (last >= INT32_MAX)
            return kErrNoMemory;
        const int16_t grown = ExpandBlocks(static_cast<int32_t>(last));
        if (grown != 0)
            return grown;
    }
    m_Active = true;
    return 0;
}

int16_t QanZFileReadAnalizer::EndAnalyze(bool recordClose)
{
    if (!m_Active)
        return 1;
    m_Active = false;
    if (recordClose && m_LastBlock >= 0)
        AddNext(m_LastBlock, kSlotClose, 1);
    return 0;
}

void QanZFileReadAnalizer::LogRead(int64_t position, int64_t size)
{
    if (position < 0 || size <= 0)
        return;
    const int64_t last = position + size - 1;
    const int64_t bs = m_BlockSize;
    for (int64_t i = position / bs; i <= last / bs; ++i) {
        if (i >= INT32_MAX)
            return;
        const int32_t index = static_cast<int32_t>(i);
        if (index >= m_Blocks.GetCount() && ExpandBlocks(index) != 0)
            return;
        _BLOCK& b = m_Blocks.GetData()[index];
        int64_t r = position - i * bs;
        if (r <= 0)
            b.Start = 0;
        else if (r < b.Start)
            b.Start = static_cast<int32_t>(r);
        r = last - i * bs;
        if (r >= bs - 1)
            b.End = m_BlockSize - 1;
        else if (b.End < r)
            b.End = static_cast<int32_t>(r);
        if (index != m_LastBlock && m_LastBlock >= 0)
            AddNext(m_LastBlock, index, 1);
        m_LastBlock = index;
    }
}

int32_t QanZFileReadAnalizer::AddNext(int32_t block, int32_t next, int32_t count)
{
    if (block < 0 || block >= m_Blocks.GetCount())
        return -1;
    _BLOCK& b = m_Blocks.GetData()[block];
    for (int32_t s = 0; s < 4; ++s) {
        if (b.Nxt[s].Block == next) {
            b.Nxt[s].Count += count;
            return s;
        }
    }
    for (int32_t s = 0; s < 4; ++s) {
        if (b.Nxt[s].Block == kSlotEmpty) {
            b.Nxt[s].Block = next;
            b.Nxt[s].Count = count;
            return s;
        }
    }
    int32_t smallest = 0;
    for (int32_t s = 1; s < 4; ++s)
        if (b.Nxt[s].Count < b.Nxt[smallest].Count)
            smallest = s;
    b.Nxt[smallest].Block = next;
    b.Nxt[smallest].Count = count;
    return smallest;
}

int16_t QanZFileReadAnalizer::Merge(const QanZFileReadAnalizer* source)
{
    if (!source || source->m_BlockSize != m_BlockSize)
        return -1;
    const int32_t n = source->m_Blocks.GetCount();
    if (m_Blocks.GetCount() < n) {
        const int16_t grown = ExpandBlocks(n - 1);
        if (grown != 0)
            return grown;
    }
    if (n == 0 || m_Blocks.GetCount() == 0)
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        if (!source->WasRead(i))
            continue;
        const _BLOCK& s = source->m_Blocks.GetData()[i];
        _BLOCK& b = m_Blocks.GetData()[i];
        b.Start = std::min(b.Start, s.Start);
        b.End = std::max(b.End, s.End);
        b.Max = std::max(b.Max, s.End - s.Start + 1);
        for (const auto& slot : s.Nxt)
            if (slot.Block != kSlotEmpty)
                AddNext(i, slot.Block, slot.Count);
    }
    return 0;
}

int64_t QanZFileReadAnalizer::CalcReadStart(int64_t position, double threshold) const
{
    const int64_t bs = m_BlockSize;
    const int32_t n = m_Blocks.GetCount();
    int64_t g = position / bs;
    double p = 1.0;
    while (g > 0) {
        if (g >= n || !WasRead(static_cast<int32_t>(g)))
            break;
        const _BLOCK& b = m_Blocks.GetData()[g];
        int64_t total = 0, back = 0;
        for (const auto& slot : b.Nxt) {
            if (slot.Block == kSlotEmpty)
                continue;
            total += slot.Count;
            if (slot.Block == g - 1)
                back += slot.Count;
        }
        if (back <= 0)
            break;
        p = p * static_cast<double>(back) / static_cast<double>(total);
        if (p < threshold)
            break;
        --g;
    }
    if (g < n && WasRead(static_cast<int32_t>(g)))
        return std::min(position, g * bs + m_Blocks.GetData()[g].Start);
    return std::min(position, g * bs);
}

int64_t QanZFileReadAnalizer::CalcReadEnd(int64_t position, double threshold) const
{
    const int64_t bs = m_BlockSize;
    const int32_t n = m_Blocks.GetCount();
    int64_t g = position / bs;
    double p = 1.0;
    for (;;) {
        const bool known = g < n && WasRead(static_cast<int32_t>(g));
        if (known) {
            const _BLOCK& b = m_Blocks.GetData()[g];
            int64_t total = 0, forward = 0;
            for (const auto& slot : b.Nxt) {
                if (slot.Block == kSlotEmpty)
                    continue;
                total += slot.Count;
                if (slot.Block == g + 1)
                    forward += slot.Count;
            }
            if (total <= 0 || forward <= 0)
                break;
            p = p * static_cast<double>(forward) / static_cast<double>(total);
        } else {
            p *= kUnknownBlock;
        }
        if (p < threshold)
            break;
        ++g;
    }
    int64_t r;
    if (g < n - 1 && WasRead(static_cast<int32_t>(g)))
        r = g * bs + m_Blocks.GetData()[g].End;
    else
        r = (g + 1) * bs - 1;
    return std::max(position, r);
}

int16_t QanZFileReadAnalizer::CalcReadRange(int64_t position, int64_t size, int64_t* startRec, int64_t* bytesRec,
                                            int64_t* startPre, int64_t* bytesPre, int32_t minimum,
                                            int32_t maximum) const
{
    const int64_t bs = m_BlockSize;
    const int32_t n = m_Blocks.GetCount();
    int64_t start = CalcReadStart(position, kThreshold);
    int64_t end = CalcReadEnd(position + size - 1, kThreshold);
    if (start / bs == end / bs) {
        const int64_t b = start / bs;
        if (b < n - 1) {
            const int32_t max = m_Blocks.GetData()[b].Max;
            if (max > 0 && max >= size) {
                start = std::max(start, position - max);
                end = std::min(end, position + max - 1);
            }
        }
    }
    const auto clampBytes = [minimum, maximum](int64_t bytes) {
        if (bytes < minimum)
            return static_cast<int64_t>(minimum);
        if (bytes > maximum)
            return static_cast<int64_t>(maximum);
        return bytes;
    };
    int64_t preStart = -1;
    int64_t preBytes = 0;
    int64_t len = end - start + 1;
    bool search = true;
    if (len < minimum) {
        end = start + minimum - 1;
    } else if (len > maximum) {
        start = std::min(start + len - maximum, position);
        len = end - start + 1;
        if (len > maximum) {
            const int64_t newEnd = std::max(start + maximum - 1, position + size - 1);
            preStart = newEnd + 1;
            preBytes = clampBytes(end - newEnd);
            if (startPre)
                *startPre = preStart;
            if (bytesPre)
                *bytesPre = preBytes;
            end = newEnd;
            search = false;
        }
    }
    if (search) {
        if (!startPre) {
            if (bytesPre)
                *bytesPre = 0;
        } else {
            const int64_t sb = start / bs;
            const int64_t eb = end / bs;
            int32_t target = -1;
            if (eb < n) {
                const _BLOCK& b = m_Blocks.GetData()[eb];
                const auto outside = [sb, eb](int64_t block) { return block < sb || block > eb; };
                int64_t total = 0;
                for (const auto& slot : b.Nxt)
                    if (slot.Block != kSlotEmpty && outside(slot.Block))
                        total += slot.Count;
                if (total > 0) {
                    double best = 0.0;
                    for (const auto& slot : b.Nxt) {
                        if (slot.Block < 0 || slot.Block >= n || !outside(slot.Block) || !WasRead(slot.Block))
                            continue;
                        const double q = static_cast<double>(slot.Count) / static_cast<double>(total);
                        if (q >= kThreshold && q > best) {
                            best = q;
                            target = slot.Block;
                        }
                    }
                }
            }
            if (target >= 0) {
                const _BLOCK& t = m_Blocks.GetData()[target];
                int64_t s = 0, bytes = 0;
                CalcReadRange(target * bs + t.Start, t.End - t.Start + 1, &s, &bytes, nullptr, nullptr, minimum,
                              maximum);
                preStart = s;
                preBytes = clampBytes(bytes);
            }
            *startPre = preStart;
            if (bytesPre)
                *bytesPre = preBytes;
        }
    }
    if (startRec)
        *startRec = start;
    if (bytesRec)
        *bytesRec = end - start + 1;
    return 0;
}

int16_t QanZFileReadAnalizer::Dump(QanZStringEx2* text) const
{
    if (!text)
        return -1;
    *text = "";
    const int32_t n = m_Blocks.GetCount();
    if (n == 0)
        return 1;
    text->AppendFormat("BlockSize=%d\n", m_BlockSize);
    text->AppendFormat("Idx: StartPos- EndPos|  Start-  End| Bytes    Max NXT Reading Block(s).\n");
    text->AppendFormat("   :    absolute     |   relative  |\n");
    bool listed = false;
    int32_t i = 0;
    while (i < n) {
        const _BLOCK& b = m_Blocks.GetData()[i];
        if (!WasRead(i)) {
            text->AppendFormat("%3d:         -       |       -     |              NXT=   [   ]    [   ]    [   ]    [   ] ",
                               i);
        } else {
            listed = true;
            const uint32_t base = static_cast<uint32_t>(static_cast<int64_t>(i) * m_BlockSize);
            text->AppendFormat("%3d:0x%07x-%07x|0x%05x-%05x|%6d %6d NXT=", i, base + static_cast<uint32_t>(b.Start),
                               base + static_cast<uint32_t>(b.End), static_cast<unsigned>(b.Start),
                               static_cast<unsigned>(b.End), b.End - b.Start + 1, b.Max);
            for (const auto& slot : b.Nxt) {
                if (slot.Block == kSlotEmpty)
                    text->AppendFormat("   [   ] ");
                else if (slot.Block == kSlotClose)
                    text->AppendFormat("CLS[%3d] ", slot.Count);
                else if (slot.Block == i + 1)
                    text->AppendFormat("%3d(%3d) ", slot.Block, slot.Count);
                else
                    text->AppendFormat("%3d[%3d] ", slot.Block, slot.Count);
            }
        }
        text->AppendFormat("\n");
        ++i;
        if (i < n && !WasRead(i)) {
            while (i < n && !WasRead(i))
                ++i;
            text->AppendFormat("...\n");
        }
    }
    return listed ? 0 : 1;
}

int16_t QanZFileReadAnalizerDump(const QanZFileReadAnalizer* analyser, QanZStringEx2* text)
{
    return analyser ? analyser->Dump(text) : -1;
}

namespace {

constexpr int64_t kTestFileSize = 1310720;
constexpr int32_t kTestBlockSize = 65536;

// A random read size 1..limit.
int64_t RandomSize(int64_t limit)
{
    return std::min<int64_t>(static_cast<int64_t>(QanZRand()) * limit / kQanZRandMax + 1, limit);
}

void LogTestRead(QanZFileReadAnalizer* a, std::FILE* out, int64_t position, int64_t size)
{
    std::fprintf(out, "LOG:%9d-%9d (%9d bytes)\n", static_cast<int32_t>(position),
                 static_cast<int32_t>(position + size - 1), static_cast<int32_t>(size));
    a->LogRead(position, size);
}

void Report(QanZFileReadAnalizer* a, std::FILE* out)
{
    a->EndAnalyze(true);
    QanZStringEx2 text;
    a->Dump(&text);
    std::fprintf(out, "%s\n", static_cast<const char*>(text));
}

void Pattern6(QanZFileReadAnalizer* a, std::FILE* out)
{
    for (int64_t r = 1; r <= 5; ++r)
        for (int64_t k = 0; k < r; ++k) {
            LogTestRead(a, out, 16384, 32768);
            LogTestRead(a, out, r * 65536 + 16384, 32768);
        }
}

void Pattern5(QanZFileReadAnalizer* a, std::FILE* out)
{
    for (int64_t end = kTestFileSize; end > 0;) {
        const int64_t size = std::min(RandomSize(262144), end);
        LogTestRead(a, out, end - size, size);
        end -= size;
    }
}

} // namespace

int16_t QanZFileReadAnalizerTestCode(int32_t routine, std::FILE* out, QanZFileReadAnalizer* given)
{
    if (routine < 1 || routine > 10 || !out)
        return -1;
    QanZSRand(0);
    for (int i = 0; i < 5; ++i)
        QanZRand();
    QanZFileReadAnalizer own(kTestBlockSize);
    QanZFileReadAnalizer* a = given && routine >= 4 && routine <= 6 ? given : &own;
    if (routine == 10) {
        int64_t startRec = 0, bytesRec = 0, startPre = 0, bytesPre = 0;
        own.CalcReadRange(1024, 2048, &startRec, &bytesRec, &startPre, &bytesPre, 4096, 65536);
        std::fprintf(out, "FileReadStartRec=%d FileReadBytesRec=%d FileReadStartPre=%d FileReadBytesPre=%d\n",
                     static_cast<int32_t>(startRec), static_cast<int32_t>(bytesRec), static_cast<int32_t>(startPre),
                     static_cast<int32_t>(bytesPre));
        return 0;
    }
    if (routine == 7) {
        QanZFileReadAnalizer second(kTestBlockSize);
        QanZFileReadAnalizerTestCode(6, out, &own);
        QanZFileReadAnalizerTestCode(5, out, &second);
        own.Merge(&second);
        QanZStringEx2 text;
        own.Dump(&text);
        std::fprintf(out, "%s\n", static_cast<const char*>(text));
        return 0;
    }
    a->BeginAnalyze(kTestFileSize);
    switch (routine) {
    case 1:
        for (int64_t p = 0; p < kTestFileSize;) {
            const int64_t size = std::min(RandomSize(262144), kTestFileSize - p);
            LogTestRead(a, out, p, size);
            p += size;
        }
        break;
    case 2:
        for (int64_t p = 0; p < kTestFileSize; p += 141312)
            LogTestRead(a, out, p, std::min<int64_t>(32768, kTestFileSize - p));
        break;
    case 3:
        for (int64_t p = 0; p < kTestFileSize; p += 32768 + 43008)
            LogTestRead(a, out, p, std::min<int64_t>(32768, kTestFileSize - p));
        break;
    case 4:
        for (int64_t p = 0; p < kTestFileSize; p += 73728) {
            LogTestRead(a, out, p, std::min<int64_t>(16384, kTestFileSize - p));
            if (p + 135168 < kTestFileSize)
                LogTestRead(a, out, p + 135168, std::min<int64_t>(16384, kTestFileSize - p - 135168));
        }
        break;
    case 5:
        Pattern5(a, out);
        break;
    case 6:
        Pattern6(a, out);
        break;
    case 8:
        for (int64_t p = 0; p < 655360;) {
            const int64_t size = std::min(RandomSize(65536), 655360 - p);
            LogTestRead(a, out, p, size);
            LogTestRead(a, out, p + 655360, size);
            p += size;
        }
        break;
    default:
        break;
    }
    Report(a, out);
    return 0;
}
