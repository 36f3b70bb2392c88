#pragma once
// Reliability self-test of the copy-on-write string: the calling thread and a
// one-shot worker read, copy, refill, restore and combine three shared strings
// at once. Every text the test writes carries its own CRC-32, so a torn, mixed
// or lost text fails its check. Results go to the trace output; a pass that
// hangs is reported by the watchdogs when the debug thread runs.
//
// S is the string type under test, N the type of the name shown in messages; a
// test runs it against a string known to be broken.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZCrc32.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qany/debug/QanYWatchDogTimer.h"
#include "qanbasiclibs/qany/selftest/QanYTestSets.h"
#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

// The characters of a test text's payload: digits, letters and 21 blank-tab pairs.
inline constexpr char kQanYStringTestAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    " \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t";

template <class S, class N>
class QanYTestForStringReliability : public QanYOneShotThread {
public:
    // Passes per thread and set.
    static constexpr int32_t kLoopCount = 10000;
    // Silence after which a pass counts as hung, in milliseconds.
    static constexpr int32_t kWatchDogLimit = 200;

    explicit QanYTestForStringReliability(const char* name, int32_t loopCount = kLoopCount) : m_LoopCount(loopCount)
    {
        if (name)
            m_Name = name;
    }
    ~QanYTestForStringReliability() override { Quit(); }

    // 0 when the text's last eight characters scan as the CRC-32 of what comes
    // before them; -1 with a trace line otherwise.
    static int16_t Check(const char* text)
    {
        const size_t length = text ? std::strlen(text) : 0;
        unsigned int stored = 0;
        if (length <= 8 || std::sscanf(text + length - 8, "%08x", &stored) != 1) {
            QanZDebug::TracePrintf("QanYTestForStringReliability::Check() : #2 矛盾検出(%s)\n", text ? text : "");
            return -1;
        }
        const uint32_t computed = QanZCrc32(text, static_cast<int32_t>(length - 8));
        if (stored != computed) {
            QanZDebug::TracePrintf("QanYTestForStringReliability::Check() : #1 矛盾検出(%s != %08x)\n", text, computed);
            return -1;
        }
        return 0;
    }

    // s = a new payload followed by its checksum; Check of the result. The text
    // is put together in a string of its own and given to s in one assignment:
    // s may be shared, and another thread must never see it half built.
    static int16_t MakeTestText(S& s)
    {
        char payload[kMaxPayload + 1];
        const int32_t n = DrawPayload(payload);
        S text;
        text = payload;
        S sum;
        sum.Format("%08x", QanZCrc32(payload, n));
        text += sum;
        s = text;
        return Check(text);
    }

    // The same text written through the string's edit buffer.
    static void FillByBuffer(S& s)
    {
        const int32_t n = DrawLength();
        char* buffer = s.GetBuffer(n + 8);
        if (!buffer)
            return;
        for (int32_t i = 0; i < n; ++i)
            buffer[i] = DrawCharacter();
        S sum;
        sum.Format("%08x", QanZCrc32(buffer, n));
        const S copy(sum);
        std::memcpy(buffer + n, static_cast<const char*>(copy), 9);
        s.ReleaseBuffer(-1);
    }

    // dst gets a text element of its own with src's text, capacity and
    // allocation unit, never one shared with src; the empty text when no memory.
    static void CloneText(S& dst, const S& src)
    {
        QanZStringEx2Element* copy = nullptr;
        {
            QanZObjContainerLock handle = src.m_spText.GetLock(false);
            if (const auto* e = handle.template Get<QanZStringEx2Element>())
                copy = QanZStringEx2Element::Make(e->m_AllocUnit, e->GetCapacity(), e->GetText(), e->m_Length);
        }
        if (!copy)
            copy = QanZStringEx2Element::Make(QanZStringEx2Element::kAllocUnit, 0, "", 0);
        dst.m_spText.Set(copy, sizeof(QanZStringEx2Element));
    }

    // One pass, run by both threads on the shared strings.
    int16_t TestFunc()
    {
        const S empty;
        S a1;
        CloneText(a1, m_StrA);
        const int16_t statusA = a1.GetLength() > 0 ? Check(a1) : 0;
        m_StrA = empty;
        FillByBuffer(m_StrA);
        m_StrA = a1;
        if (statusA != 0)
            return statusA;

        S b1;
        CloneText(b1, m_StrB);
        const int16_t statusB = b1.GetLength() > 0 ? Check(b1) : 0;
        m_StrB = empty;
        MakeTestText(m_StrB);
        m_StrB = b1;

        if (m_StrA.Compare(m_StrB) != 0) {
            S& c = m_StrC;
            c = c.Mid(10, c.GetLength() / 2) + 'X';
            c += m_StrA + m_StrB;
            c += "ABC";
            S t;
            CloneText(t, S(c.Left(200)));
            c += t;
            t = c.Right(300);
            S u;
            CloneText(u, S(c + t));
            c = "XYZ" + u;
            if (c.GetLength() > 100) {
                c = "AB";
                c += m_StrA + m_StrB;
            }
            c.TrimLeft();
            c.TrimRight();
            c += m_StrA + c + m_StrB + "AB ";
            c += "ZZ";
            c.Trim();
            if (c.GetAt(0) == ' ')
                c += "\t";
            const S uText(u);
            c.Format("%d%s%d", 123, static_cast<const char*>(uText), 456);
            (void)c.Find('4');
            (void)c.Find("456");
            (void)c.ReverseFind('3');
            (void)c.FindOneOf("ABCDEF34");
        }
        return statusB;
    }

    // The calling thread's share of a set.
    int16_t RunMain() { return Run(m_WatchDogMain, "WatchDog Timeout (Main)", __LINE__); }
    // The worker's share.
    int16_t OneShotMain() override { return Run(m_WatchDogSub, "WatchDog Timeout (Sub)", __LINE__); }

    // 0 when every set passed, -1 for sets < 1, else the first failing code.
    int16_t ExecTest(int32_t sets)
    {
        if (sets < 1)
            return -1;
        S own;
        MakeTestText(own);
        const S copy(own);
        const int16_t self = Check(copy);
        if (self != 0) {
            QanZDebug::TracePrintf("自己矛盾\n");
            return self;
        }
        const N name(m_Name);
        return QanYRunTestSets(
            *this, sets,
            [&](int32_t i) {
                QanZDebug::TracePrintf("QanYTestForStringReliability <%s> の信頼性テスト (%d回 x %d セット目)\n",
                                       static_cast<const char*>(name), m_LoopCount, i);
            },
            [this] { return RunMain(); },
            [&] {
                QanZDebug::TracePrintf("%s のテストはすべて正常に終了しました。\n", static_cast<const char*>(name));
            });
    }

    N m_Name;
    S m_StrA;
    S m_StrB;
    S m_StrC;
    int32_t m_LoopCount;
    QanYDebugWatchDogTimer m_WatchDogMain;
    QanYDebugWatchDogTimer m_WatchDogSub;

private:
    static constexpr int32_t kMinPayload = 10;
    static constexpr int32_t kMaxPayload = 256;

    static int32_t DrawLength()
    {
        return std::clamp(kMinPayload + QanZRand() * 247 / kQanZRandMax, kMinPayload, kMaxPayload);
    }
    static char DrawCharacter()
    {
        constexpr int32_t last = static_cast<int32_t>(sizeof kQanYStringTestAlphabet) - 2;
        return kQanYStringTestAlphabet[std::clamp(QanZRand() * 104 / kQanZRandMax, 0, last)];
    }
    // A payload into out (NUL-terminated); its length.
    static int32_t DrawPayload(char* out)
    {
        const int32_t n = DrawLength();
        for (int32_t i = 0; i < n; ++i)
            out[i] = DrawCharacter();
        out[n] = '\0';
        return n;
    }

    int16_t Run(QanYDebugWatchDogTimer& watchDog, const char* message, int32_t line)
    {
        watchDog.Start(kWatchDogLimit, message, __FILE__, line);
        int16_t result = 0;
        for (int32_t i = 0; i < m_LoopCount; ++i) {
            if (TestFunc() != 0) {
                result = -1;
                break;
            }
            watchDog.Reset();
        }
        watchDog.Stop();
        return result;
    }
};
