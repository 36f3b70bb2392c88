// The text form of pixel-copy data, the "PIXELCOPYDATA" section of develop-
// parameter files: a header line "<blocks>" or "<blocks>,1" (a patch), then per
// block either "1,<column>,<row>" (a block without records) or "<records>"
// followed by that many record lines "xxxx,yyyy,nn" with n times
// " sxxx,syyy,wwww". Lines end with "\n"; "\r" and 0x1A end lines too.
#include <charconv>
#include <new>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyElm.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyPacked.h"

using namespace qanzpixelcopy;
using FastAccess = QanZPixelCopyMgr::QanZPixelCopyFastAccess;

namespace {

constexpr int32_t kReadChunk = 1024;
// A record line holds at most this many values (a 16-bit source count).
constexpr size_t kMaxValues = 3 + 3 * static_cast<size_t>(INT16_MAX);

bool IsLineEnd(uint8_t b)
{
    return b == '\n' || b == '\r' || b == 0x1A;
}

// The state machine over the lines of the text.
class Parser {
public:
    Parser(QanZPixelCopyElmList* list, bool* patch) : m_pList(list), m_pPatch(patch) {}

    // One line's values: 0 or -1.
    int16_t Line(const std::vector<int32_t>& v)
    {
        switch (m_State) {
        case State::Header:
            if (v.size() != 1 && v.size() != 2)
                return -1;
            m_Blocks = v[0];
            if (v.size() == 2)
                *m_pPatch = v[1] != 0;
            m_State = State::Block;
            return 0;
        case State::Block:
            if (m_Blocks < 1)
                return -1;
            if (v.size() == 1) {
                if (v[0] < 1)
                    return -1;
                --m_Blocks;
                m_Records = v[0];
                m_State = State::Record;
                return 0;
            }
            if (v.size() == 3) {
                if (v[1] > kMaxBlockCol || v[2] > kMaxBlockRow)
                    return -1;
                --m_Blocks;
                return Append(QanZPixelCopyElm(v[1] * QanZPixelCopyMgr::kCellWidth,
                                               v[2] * QanZPixelCopyMgr::kCellHeight));
            }
            return -1;
        case State::Record: {
            if (v.size() < 3 || m_Records < 1 || v.size() != 3 + 3 * static_cast<size_t>(v[2]))
                return -1;
            for (int32_t value : v)
                if (value > INT16_MAX)
                    return -1;
            QanZPixelCopyElm element(v[0], v[1]);
            for (size_t k = 3; k < v.size(); k += 3) {
                const int32_t count = element.m_Sources.GetCount();
                if (element.AddSource({v[k], v[k + 1], v[k + 2]}) == count)
                    return kErrNoMemory;
            }
            if (--m_Records == 0)
                m_State = State::Block;
            return Append(element);
        }
        }
        return -1;
    }

    // Every announced block and record was read.
    bool Complete() const { return m_State == State::Block && m_Blocks == 0; }

private:
    enum class State { Header, Block, Record };

    int16_t Append(const QanZPixelCopyElm& element) { return m_pList->AddTail(element) ? 0 : kErrNoMemory; }

    QanZPixelCopyElmList* m_pList;
    bool* m_pPatch;
    State m_State = State::Header;
    int32_t m_Blocks = 0;
    int32_t m_Records = 0;
};

// A line being assembled while it is written.
class LineOut {
public:
    void Number(int32_t value, int32_t width)
    {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        for (int32_t pad = width - static_cast<int32_t>(end - digits); pad > 0; --pad)
            m_Text.push_back('0');
        m_Text.append(digits, end);
    }
    void Char(char c) { m_Text.push_back(c); }
    // Writes the line and starts the next: 0 or the storage's code.
    int16_t Flush(QanZStorage* storage)
    {
        m_Text.push_back('\n');
        const int16_t result = storage->WriteBytes(m_Text.data(), static_cast<int32_t>(m_Text.size()));
        m_Text.clear();
        return result;
    }

private:
    std::string m_Text;
};

// The line of a block without records: "1,<column>,<row>".
int16_t EmptyBlockLine(LineOut& line, QanZStorage* storage, int32_t column, int32_t row)
{
    line.Char('1');
    line.Char(',');
    line.Number(column, 1);
    line.Char(',');
    line.Number(row, 1);
    return line.Flush(storage);
}

// A record line; the values must lie in 0..32767 to be read back.
bool RecordLine(LineOut& line, int32_t x, int32_t y, int32_t n, const int16_t* sx, const int16_t* sy,
                const int16_t* w, const RecordView* packed)
{
    if (x < 0 || y < 0 || x > INT16_MAX || y > INT16_MAX || n < 0 || n > INT16_MAX)
        return false;
    line.Number(x, 4);
    line.Char(',');
    line.Number(y, 4);
    line.Char(',');
    line.Number(n, 2);
    for (int32_t k = 0; k < n; ++k) {
        const int16_t v[3] = {packed ? packed->SourceX(k) : sx[k], packed ? packed->SourceY(k) : sy[k],
                              packed ? packed->Weight(k) : w[k]};
        if (v[0] < 0 || v[1] < 0 || v[2] < 0)
            return false;
        line.Char(' ');
        line.Number(v[0], 4);
        line.Char(',');
        line.Number(v[1], 4);
        line.Char(',');
        line.Number(v[2], 4);
    }
    return true;
}

} // namespace

int16_t FastAccess::ParseText(QanZStorage* storage, QanZPixelCopyElmList* list, bool* continueFlag, bool* patch)
{
    bool localContinue = true, localPatch = false;
    if (!continueFlag)
        continueFlag = &localContinue;
    if (!patch)
        patch = &localPatch;
    if (!storage || !list) {
        *continueFlag = false;
        return -1;
    }
    try {
        Parser parser(list, patch);
        std::vector<int32_t> values;
        uint8_t buffer[kReadChunk];
        int64_t value = 0;
        bool inValue = false;
        bool inLine = false;
        auto fail = [&]() -> int16_t {
            *continueFlag = false;
            return -1;
        };
        for (;;) {
            int32_t got = kReadChunk;
            const int16_t read = storage->Read(buffer, &got);
            if (read != 0 && read != kErrStorageEndOfData)
                return fail();
            if (got <= 0)
                break;
            for (int32_t i = 0; i < got; ++i) {
                const uint8_t b = buffer[i];
                if (b >= '0' && b <= '9') {
                    value = value * 10 + (b - '0');
                    if (value > INT32_MAX)
                        return fail();
                    inValue = true;
                    inLine = true;
                } else if (b == ',' || b == ' ' || IsLineEnd(b)) {
                    if (IsLineEnd(b) && !inLine)
                        continue; // a run of line ends
                    if (!inValue || values.size() >= kMaxValues)
                        return fail();
                    values.push_back(static_cast<int32_t>(value));
                    value = 0;
                    inValue = false;
                    inLine = true;
                    if (IsLineEnd(b)) {
                        const int16_t result = parser.Line(values);
                        if (result != 0) {
                            *continueFlag = false;
                            return result;
                        }
                        values.clear();
                        inLine = false;
                    }
                } else {
                    return fail();
                }
            }
            if (read == kErrStorageEndOfData)
                break;
        }
        // The text ends with a line end, and every announced line came.
        if (inLine || !parser.Complete())
            return fail();
        return 0;
    } catch (const std::bad_alloc&) {
        *continueFlag = false;
        return kErrNoMemory;
    }
}

int16_t FastAccess::ReadText(QanZStorage* storage, int32_t scale, QanZProgress* progress)
{
    if (!storage)
        return -1;
    QanZPixelCopyElmList list;
    bool continueFlag = true;
    bool patch = false;
    const int16_t result = ParseText(storage, &list, &continueFlag, &patch);
    if (result != 0 || !continueFlag)
        return result != 0 ? result : -1;
    return Build(&list, scale, progress, patch);
}

int16_t FastAccess::WriteText(QanZStorage* storage, QanZProgress* progress) const
{
    if (!storage)
        return -1;
    // Blocks are counted, and their records checked, before anything is written.
    int32_t blocks = 0;
    for (int32_t row = 0; row < m_nBlockRows; ++row) {
        for (int32_t column = 0; column < m_nBlockCols; ++column) {
            BlockView block;
            bool damaged = false;
            if (!ViewBlockAt(*this, column, row, &block, &damaged)) {
                if (damaged)
                    return -1;
                continue;
            }
            RecordWalker walker(block);
            RecordView r;
            while (walker.Next(&r)) {
            }
            if (walker.Broken())
                return -1;
            ++blocks;
        }
    }
    if (!m_bPatch && blocks == 0)
        return -1;
    try {
        LineOut line;
        line.Number(blocks, 1);
        if (m_bPatch) {
            line.Char(',');
            line.Char('1');
        }
        int16_t result = line.Flush(storage);
        if (result != 0)
            return result;
        for (int32_t row = 0; row < m_nBlockRows; ++row) {
            for (int32_t column = 0; column < m_nBlockCols; ++column) {
                if (progress && progress->IsCancelled())
                    return 1;
                BlockView block;
                if (!ViewBlockAt(*this, column, row, &block))
                    continue;
                int32_t records = 0;
                RecordWalker counter(block);
                RecordView r;
                while (counter.Next(&r))
                    ++records;
                if (records == 0) {
                    if ((result = EmptyBlockLine(line, storage, column, row)) != 0)
                        return result;
                    continue;
                }
                line.Number(records, 1);
                if ((result = line.Flush(storage)) != 0)
                    return result;
                RecordWalker walker(block);
                while (walker.Next(&r)) {
                    if (!RecordLine(line, r.x, r.y, r.n, nullptr, nullptr, nullptr, &r))
                        return -1;
                    if ((result = line.Flush(storage)) != 0)
                        return result;
                }
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

int16_t QanZPixelCopyWriteElmList(QanZStorage* storage, QanZPixelCopyElmList* list)
{
    if (!storage || !list || list->GetCount() < 1)
        return -1;
    try {
        LineOut line;
        line.Number(list->GetCount(), 1);
        int16_t result = line.Flush(storage);
        if (result != 0)
            return result;
        std::vector<int16_t> sx, sy, w;
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            QanZPixelCopyElm* element = list->GetAt(i);
            if (!element || element->m_X < 0 || element->m_Y < 0)
                return -1;
            const int32_t n = element->m_Sources.GetCount();
            if (n == 0) {
                result = EmptyBlockLine(line, storage, element->m_X / QanZPixelCopyMgr::kCellWidth,
                                        element->m_Y / QanZPixelCopyMgr::kCellHeight);
                if (result != 0)
                    return result;
                continue;
            }
            sx.clear();
            sy.clear();
            w.clear();
            for (int32_t k = 0; k < n; ++k) {
                const QanZPixelCopyElm::_QANZPIXELCOPY_SOURCE* s = element->m_Sources.GetAt(k);
                if (!s || !FitsInt16(s->x) || !FitsInt16(s->y) || !FitsInt16(s->weight))
                    return -1;
                sx.push_back(static_cast<int16_t>(s->x));
                sy.push_back(static_cast<int16_t>(s->y));
                w.push_back(static_cast<int16_t>(s->weight));
            }
            line.Char('1');
            if ((result = line.Flush(storage)) != 0)
                return result;
            if (!RecordLine(line, element->m_X, element->m_Y, n, sx.data(), sy.data(), w.data(), nullptr))
                return -1;
            if ((result = line.Flush(storage)) != 0)
                return result;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}
