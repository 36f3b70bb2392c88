#include "qanbasiclibs/qanz/core/QanZSemaphoreXCheckUnlockMiss.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Fatal.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

std::atomic<bool> QanZSemaphoreXCheckUnlockMiss::s_Check{false};
std::atomic<bool> QanZSemaphoreXCheckUnlockMiss::s_Halt{false};
std::atomic<bool> QanZSemaphoreXCheckUnlockMiss::s_HoldCheck{true};
std::atomic<bool> QanZSemaphoreXCheckUnlockMiss::s_HoldCheck0{true};

namespace {

// One attempt on the lock: a free lock is taken and released at once and is not
// the caller's; a held one is the caller's when its owner is the calling thread.
bool HeldByCaller(QanZSemaphoreX* lock, uint32_t tid)
{
    if (lock->Attempt()) {
        lock->Release();
        return false;
    }
    return lock->GetOwner() == static_cast<int32_t>(tid);
}

// printf-style append, sized to the text.
__attribute__((format(printf, 2, 3))) void AppendF(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n));
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, args);
    }
    va_end(args);
}

// One line per lock of the list held by the caller; found receives their number.
std::string LockLines(int32_t listIndex, int32_t* found)
{
    std::string lines;
    *found = 0;
    QanZSemaphoreX* lock = nullptr;
    while ((lock = QanZSemaphoreX::SearchLockedSemaphore(listIndex, lock)) != nullptr) {
        const char* file = lock->GetFile();
        AppendF(lines, "ExLockCnt=%d TID=%d LockPos=%s(%d) ", lock->GetCount(), lock->GetOwner(), file ? file : "",
                lock->GetLine());
        if (const void* name = lock->GetUserData()) {
            lines += "Name=";
            lines += static_cast<const char*>(name);
        }
        lines += "\n";
        ++*found;
    }
    return lines;
}

} // namespace

QanZSemaphoreX* QanZSemaphoreX::SearchLockedSemaphore(int32_t listIndex, QanZSemaphoreX* after)
{
    QanZSemaphoreX* head = GetListHead(listIndex);
    if (!head)
        return nullptr;
    const uint32_t tid = GetThreadId();
    QanZSemaphoreX* found = nullptr;
    head->Lock(0, nullptr);
    // Newest to oldest; an `after` that has left the list points at itself.
    for (QanZSemaphoreX* p = (after ? after : head)->m_ListPrev; p != head && p != after; p = p->m_ListPrev) {
        if (HeldByCaller(p, tid)) {
            found = p;
            break;
        }
    }
    head->Release();
    return found;
}

int32_t QanZSemaphoreX::SearchLockedSemaphoreCnt(int32_t listIndex, int32_t* totalCount)
{
    int32_t count = 0;
    int32_t total = 0;
    if (QanZSemaphoreX* head = GetListHead(listIndex)) {
        const uint32_t tid = GetThreadId();
        head->Lock(0, nullptr);
        for (QanZSemaphoreX* p = head->m_ListPrev; p != head; p = p->m_ListPrev) {
            if (HeldByCaller(p, tid)) {
                ++count;
                total += p->GetCount();
            }
        }
        head->Release();
    }
    if (totalCount)
        *totalCount = total;
    return count;
}

void QanZSemaphoreXCheckUnlockMiss::SetSwitches(bool check, bool halt)
{
    s_Check.store(check);
    s_Halt.store(halt);
}

void QanZSemaphoreXCheckUnlockMiss::SetHold(bool holdCheck, bool holdCheck0)
{
    s_HoldCheck.store(holdCheck);
    s_HoldCheck0.store(holdCheck0);
}

int16_t QanZSemaphoreXCheckUnlockMiss::Check(int32_t listIndex, const char* message, int32_t val0, int32_t val1)
{
    if (!s_Check.load(std::memory_order_relaxed))
        return 0;
    if (m_Skip)
        return static_cast<int16_t>(m_Skip);
    int32_t total = 0;
    const int32_t count = QanZSemaphoreX::SearchLockedSemaphoreCnt(listIndex, &total);
    if (m_LastCount >= 0 && (count != m_LastCount || total != m_LastTotal)) {
        int32_t found = 0;
        const std::string lines = LockLines(listIndex, &found);
        std::string header;
        AppendF(header, "QanZSemaphoreXCheckUnlockMiss::Check() : val0=%d val1=%d ", val0, val1);
        if (message)
            header += message;
        AppendF(header, " LockedSemCnt=%d->%d/%d LockedExTotalCnt=%d->%d MyTID=%d", m_LastCount, count,
                QanZSemaphoreX::GetListCount(listIndex), m_LastTotal, total,
                static_cast<int32_t>(QanZSemaphoreX::GetThreadId()));
        QanZDebug::TraceLog("%s\n", header.c_str());
        QanZDebug::TraceLog("%s\n", lines.c_str());
        QanZDebug::Assert(0, __FILE__, __LINE__, header.c_str(), true, 0, header.c_str(),
                          "QanZSemaphoreXCheckUnlockMiss::Check");
        if (s_Halt.load() && s_HoldCheck.load())
            platform::fatalError(header.c_str());
    }
    m_LastCount = count;
    m_LastTotal = total;
    return static_cast<int16_t>(total);
}

void QanZSemaphoreXCheckUnlockMiss::Check0(int32_t listIndex, const char* message, int32_t val0, int32_t val1)
{
    if (!s_Check.load(std::memory_order_relaxed) || m_Skip)
        return;
    int32_t found = 0;
    const std::string lines = LockLines(listIndex, &found);
    std::string header;
    AppendF(header, "QanZSemaphoreXCheckUnlockMiss::Check0() : val0=%d val1=%d ", val0, val1);
    if (message)
        header += message;
    AppendF(header, " LockedSemCnt=%d/%d MyTID=%d", found, QanZSemaphoreX::GetListCount(listIndex),
            static_cast<int32_t>(QanZSemaphoreX::GetThreadId()));
    QanZDebug::TraceLog("%s\n", header.c_str());
    QanZDebug::TraceLog("%s", lines.c_str());
    QanZDebug::Assert(0, __FILE__, __LINE__, header.c_str(), true, 0, header.c_str(),
                      "QanZSemaphoreXCheckUnlockMiss::Check0");
    if (s_Halt.load() && s_HoldCheck0.load())
        platform::fatalError(header.c_str());
}
