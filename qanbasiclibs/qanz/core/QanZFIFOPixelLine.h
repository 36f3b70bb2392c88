#pragma once
// The exchange of pixel lines between the threads that produce lines and the one
// thread that consumes them. A producer takes an empty line (GetFreeLine), fills it
// and hands it back (PutLine); the consumer reads filled lines strictly in the order
// the empty ones were handed out (IsFilled, GetAt, GetLines) and discards them so
// that their memory is reused. Every line is allocated by Init; afterwards lines
// only move between four lists:
//   free → busy (GetFreeLine); busy → filled (PutLine, PutLineUnordered);
//   busy → free (a put with an error code, PutLineUnordered without a line);
//   filled → reserve or free, reserve → free (Discard).
// A failure of any thread travels through the FIFO as one 16-bit code, returned by
// every later GetFreeLine and IsFilled, so producers and consumer stop together.
// Code 100 means "not ready" and is never stored: it becomes -19000.
//
// The three events are QanZSemaphoreX objects used as auto-reset signals that start
// signalled: a wait takes the lock word, a signal releases it.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

// One line: its pixels and the flag of a line put back ahead of older ones.
template <class T>
class QanZFIFOPixelLineElement : public QanZListElement {
public:
    explicit QanZFIFOPixelLineElement(int32_t width) { Alloc(width); }
    ~QanZFIFOPixelLineElement() override = default;

    // count < 1 frees the pixels; a buffer already holding count pixels stays; 0, or
    // -1 when the allocation fails. New pixels start as zero bytes, so that a line
    // read before it was ever written reads alike every time.
    int16_t Alloc(int32_t count)
    {
        if (count < 1) {
            m_Buffer.DeleteFunc();
            return 0;
        }
        if (m_Buffer.GetCount() >= count)
            return 0;
        if (!m_Buffer.Alloc(count, true))
            return -1;
        std::memset(static_cast<void*>(m_Buffer.GetData()), 0, sizeof(T) * static_cast<size_t>(count));
        return 0;
    }

    QanZBufferAligned<T, 128> m_Buffer;
    // Put back while older busy lines are still out; it waits in the busy list.
    bool m_Done = false;
};

template <class T>
class QanZFIFOPixelLine {
public:
    using Element = QanZFIFOPixelLineElement<T>;

    static constexpr int16_t kNotReady = 100;
    static constexpr int16_t kErrFIFO = -19000;

    QanZFIFOPixelLine(int32_t count = 0, int32_t width = 0, int32_t spare = 0)
    {
        m_FilledList.m_AutoDelete = true;
        m_FreeList.m_AutoDelete = true;
        m_BusyList.m_AutoDelete = true;
        m_ReserveList.m_AutoDelete = true;
        Init(count, width, spare);
    }
    // Does not wait for producers: the owner ends them first.
    ~QanZFIFOPixelLine() { Clear(false); }
    QanZFIFOPixelLine(const QanZFIFOPixelLine&) = delete;
    QanZFIFOPixelLine& operator=(const QanZFIFOPixelLine&) = delete;

    // Deletes every line and makes count + spare lines of width pixels in the free
    // list; clears the error code. -1 at the first line that cannot be made (those
    // made before it stay), and -1 without any change while a producer still holds a
    // line: its memory would go away under it.
    int16_t Init(int32_t count, int32_t width, int32_t spare)
    {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        if (m_BusyList.GetCount() > m_Abandoned)
            return -1;
        m_Error.store(0, std::memory_order_relaxed);
        DeleteAllLines();
        m_Spare = spare;
        m_Width = width;
        m_Total = count + spare;
        for (int32_t i = 0; i < count + spare; ++i) {
            Element* e = new (std::nothrow) Element(width);
            if (!e)
                return -1;
            if (e->m_Buffer.GetCount() != (width > 0 ? width : 0)) {
                delete e;
                return -1;
            }
            m_FreeList.InsBottom(e);
        }
        return 0;
    }

    // The oldest free line into *line (null first): 0; 100 when none is free; the
    // stored error code when one is set; -1 when the lines have no pixels (width 0).
    // Never blocks.
    int16_t GetFreeLine(T** line)
    {
        *line = nullptr;
        const int16_t error = m_Error.load(std::memory_order_acquire);
        if (error != 0)
            return error;
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        Element* e = First(m_FreeList);
        if (!e)
            return kNotReady;
        if (!e->m_Buffer.GetData())
            return -1;
        m_FreeList.Remove(e);
        m_BusyList.InsBottom(e);
        *line = e->m_Buffer.GetData();
        return 0;
    }

    // Hands back a line taken with GetFreeLine, keeping the order: the line reaches
    // the filled list together with every older line, so the filled list receives
    // lines in the order GetFreeLine handed them out. A non-zero code is stored
    // (100 as -19000) and the line goes to the free list instead, never becoming
    // visible. 0, or -1 for a null line or one that is not busy.
    int16_t PutLine(T* line, int16_t code)
    {
        if (code != 0)
            SetErrorCommunication(code);
        int16_t result = -1;
        bool filled = false;
        if (line) {
            QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
            Element* oldest = First(m_BusyList);
            if (oldest && oldest->m_Buffer.GetData() == line) {
                MoveOn(oldest, code);
                filled = code == 0;
                while ((oldest = First(m_BusyList)) != nullptr && oldest->m_Done) {
                    MoveOn(oldest, code);
                }
                result = 0;
            } else if (Element* e = Find(m_BusyList, line)) {
                if (code == 0) {
                    e->m_Done = true;
                } else {
                    m_BusyList.Remove(e);
                    e->m_Done = false;
                    m_FreeList.InsBottom(e);
                }
                result = 0;
            }
        }
        if (filled)
            Signal(m_FilledEvent);
        if (code != 0)
            Signal(m_FreeEvent);
        return result;
    }

    // Hands a busy line straight to the filled list, whatever its order. Without a
    // line a producer gives up: when exactly one line is busy it goes back to the
    // free list; with several busy lines the one it held cannot be told apart, so it
    // is written off (Clear stops waiting for it). A non-zero code is stored in every
    // case, and code 0 without a line stores -19000. 0, or -1 for a line that is not
    // busy (nothing is signalled then).
    int16_t PutLineUnordered(T* line, int16_t code)
    {
        int16_t result = 0;
        {
            QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
            if (line) {
                Element* e = Find(m_BusyList, line);
                if (e) {
                    m_BusyList.Remove(e);
                    e->m_Done = false;
                    m_FilledList.InsBottom(e);
                } else {
                    result = -1;
                }
            } else {
                if (m_BusyList.GetCount() == 1)
                    m_FreeList.InsBottom(m_BusyList.RemoveTop());
                else if (m_BusyList.GetCount() > m_Abandoned)
                    ++m_Abandoned;
                if (code == 0)
                    code = kErrFIFO;
            }
        }
        if (code != 0)
            SetErrorCommunication(code);
        if (result != 0)
            return result;
        Signal(m_FilledEvent);
        Signal(m_PutEvent);
        if (!line)
            Signal(m_FreeEvent);
        return 0;
    }

    // The stored error code when one is set; else 0 when at least n lines are
    // filled (waking a further waiter when more are), 100 when fewer.
    int16_t IsFilled(int32_t n)
    {
        const int16_t error = m_Error.load(std::memory_order_acquire);
        if (error != 0)
            return error;
        int32_t filled;
        {
            QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
            filled = m_FilledList.GetCount();
        }
        if (filled < n)
            return kNotReady;
        if (filled > n)
            Signal(m_FilledEvent);
        return 0;
    }

    // Pixels of filled line index (0 the oldest; negative counts from the newest);
    // null outside the filled list.
    T* GetAt(int32_t index)
    {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        const int32_t count = m_FilledList.GetCount();
        if (index < 0)
            index += count;
        if (index < 0 || index >= count)
            return nullptr;
        return At(m_FilledList, index)->m_Buffer.GetData();
    }

    // The pixels of filled lines start .. start + n - 1 into lines[0 .. n-1]: 0, or -1
    // (lines untouched) when fewer are filled or start is negative.
    int16_t GetLines(T** lines, int32_t n, int32_t start)
    {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        if (start < 0 || n < 0 || static_cast<int64_t>(start) + n > m_FilledList.GetCount())
            return -1;
        QanZListElement* e = m_FilledList.m_Top.m_Next;
        for (int32_t i = 0; i < start; ++i)
            e = e->m_Next;
        for (int32_t i = 0; i < n; ++i, e = e->m_Next)
            lines[i] = static_cast<Element*>(e)->m_Buffer.GetData();
        return 0;
    }

    // Drops the n oldest filled lines: each goes to the reserve, whose oldest line
    // returns to the free list while it holds more than the spare count (directly to
    // the free list without a spare count). A discarded line thus stays readable
    // through spare-count further discards. -1 and no change when fewer than n are
    // filled; n < 0 stores -19000. With an error stored every waiter is woken.
    int16_t Discard(int32_t n)
    {
        if (n > 0) {
            QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
            if (m_FilledList.GetCount() < n)
                return -1;
            for (int32_t i = 0; i < n; ++i) {
                Element* e = m_FilledList.RemoveTop();
                if (m_Spare > 0) {
                    m_ReserveList.InsBottom(e);
                    while (m_ReserveList.GetCount() > m_Spare)
                        m_FreeList.InsBottom(m_ReserveList.RemoveTop());
                } else {
                    m_FreeList.InsBottom(e);
                }
            }
        } else if (n < 0) {
            m_Error.store(kErrFIFO, std::memory_order_release);
        }
        Signal(m_FreeEvent);
        if (m_Error.load(std::memory_order_acquire) != 0) {
            Signal(m_FilledEvent);
            Signal(m_PutEvent);
        }
        return 0;
    }

    int32_t GetBusyCount()
    {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        return m_BusyList.GetCount();
    }
    int32_t GetFilledCount()
    {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        return m_FilledList.GetCount();
    }
    int32_t GetFreeCount()
    {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        return m_FreeList.GetCount();
    }
    int32_t GetReserveCount()
    {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        return m_ReserveList.GetCount();
    }

    // Stores code (0 clears); 100 is reported as "Reserved Error No." and stored as
    // -19000.
    void SetErrorCommunication(int16_t code)
    {
        if (code == kNotReady) {
            static const std::string function =
                "QanZFIFOPixelLine<" + QanZBufferTypeName(typeid(T)) + ">::SetErrorCommunication";
            QanZDebug::Assert(0, __FILE__, __LINE__, "Reserved Error No.", true, 0, nullptr, function.c_str());
            code = kErrFIFO;
        }
        m_Error.store(code, std::memory_order_release);
    }
    int16_t GetErrorCommunication() const { return m_Error.load(std::memory_order_acquire); }

    // Waits for the filled, free or put event: one try, then (timeout > 0, or < 0 for
    // no limit) the lock's spin and sleep until the event or the timeout. Callers
    // check their condition again after every wait.
    void WaitEvent(int32_t timeoutMs) { Wait(m_FilledEvent, timeoutMs); }
    void WaitFreeEvent(int32_t timeoutMs) { Wait(m_FreeEvent, timeoutMs); }
    void WaitPutEvent(int32_t timeoutMs) { Wait(m_PutEvent, timeoutMs); }

    // With wait, first waits until every busy line has been handed back (lines a
    // producer gave up on with PutLineUnordered are not waited for); then deletes
    // every line. The error code, spare count and width stay.
    int16_t Clear(bool wait)
    {
        if (wait) {
            for (;;) {
                {
                    QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
                    if (m_BusyList.GetCount() <= m_Abandoned)
                        break;
                }
                WaitEvent(1);
            }
        }
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        DeleteAllLines();
        m_Total = 0;
        return 0;
    }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetSpare() const { return m_Spare; }
    int32_t GetTotal() const { return m_Total; }

    QanZListPtr<Element> m_FilledList;
    QanZListPtr<Element> m_FreeList;
    QanZListPtr<Element> m_BusyList;
    QanZListPtr<Element> m_ReserveList;
    int32_t m_Spare = 0;
    int32_t m_Width = 0;
    int32_t m_Total = 0;
    std::atomic<int16_t> m_Error{0};
    QanZSemaphoreX m_Lock;
    QanZSemaphoreX m_FilledEvent;
    QanZSemaphoreX m_FreeEvent;
    QanZSemaphoreX m_PutEvent;

private:
    static Element* First(QanZListPtr<Element>& list)
    {
        return list.GetCount() > 0 ? static_cast<Element*>(list.m_Top.m_Next) : nullptr;
    }
    static Element* At(QanZListPtr<Element>& list, int32_t index)
    {
        QanZListElement* e = list.m_Top.m_Next;
        for (int32_t i = 0; i < index; ++i)
            e = e->m_Next;
        return static_cast<Element*>(e);
    }
    static Element* Find(QanZListPtr<Element>& list, const T* line)
    {
        for (QanZListElement* e = list.m_Top.m_Next; e != &list.m_Top; e = e->m_Next) {
            if (static_cast<Element*>(e)->m_Buffer.GetData() == line)
                return static_cast<Element*>(e);
        }
        return nullptr;
    }
    // The oldest busy line leaves for the filled list, or the free list with a code.
    void MoveOn(Element* e, int16_t code)
    {
        m_BusyList.Remove(e);
        e->m_Done = false;
        if (code == 0)
            m_FilledList.InsBottom(e);
        else
            m_FreeList.InsBottom(e);
    }
    void DeleteAllLines()
    {
        m_FreeList.DelAll();
        m_FilledList.DelAll();
        m_BusyList.DelAll();
        m_ReserveList.DelAll();
        m_Abandoned = 0;
    }
    static void Signal(QanZSemaphoreX& event) { event.Release(); }
    static void Wait(QanZSemaphoreX& event, int32_t timeoutMs)
    {
        if (event.Attempt() || timeoutMs == 0)
            return;
        QanZSemaphoreX::LockWait(&event, QanZSemaphoreX::GetThreadId(), timeoutMs, nullptr, nullptr);
    }

    // Busy lines whose producer gave up without naming them.
    int32_t m_Abandoned = 0;
};
