#pragma once
// Assertion dialogs of the application side: show an assertion in a message box
// on the main thread, count the ones that cannot be shown (dialogs disabled, a box
// already open, another thread) and offer the totals when the host ends. Boxes go
// through the platform message-box hook and never block a headless run.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanXDebug {
public:
    // The process-wide instance, created on first use; the constructing thread
    // becomes the only one that may show dialogs.
    static QanXDebug& GetInstance();

    // 1 continue, 2 ignore this assertion from now on, 0 the box was closed another way.
    static int32_t OnAssert(const char* file, int line, const char* message);
    // Offers the assertions suppressed since the last showing; true when there were some.
    static bool ShowSuppressedAsserts();
    static void EnableDialogs(int enable);
    // End-of-run report, when the image-container host ends.
    static void EndReport();
    // Shows a box (platform message-box style bits); returns the button pressed.
    // Top-most and in the foreground unless the application's main window is visible.
    static int32_t MessageBox(const char* text, int32_t style);

    QanXDebug();
    QanXDebug(const QanXDebug&) = delete;
    QanXDebug& operator=(const QanXDebug&) = delete;

    std::atomic<int32_t> m_DialogsEnabled{1};
    std::atomic<int32_t> m_TotalCount{0};       // main-thread assertions since the last end report
    std::atomic<int32_t> m_SuppressedCount{0};  // not shown since the last showing
    uint32_t m_MainThreadId;
    std::atomic<int32_t> m_SubThreadCount{0};   // assertions of other threads since the last end report
    QanZString m_LastMessage;                   // last assertion formatted on the main thread
    QanZSemaphoreX m_DialogLock;                // held while an assertion is shown
    QanZSemaphoreX m_ReportLock;                // held while suppressed assertions are offered
};
