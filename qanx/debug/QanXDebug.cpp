#include "qanx/debug/QanXDebug.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

// printf-style text sized to its length.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

const char kShowCurrent[] = "それでは、今回検出されたアサートを表示します";
const char kAssertFailed[] = "アサートの失敗です。\n%sの\n%d行目でQANZ_ASSERT()が失敗しました。\n";
const char kMessageStart[] =
    "このアサートは、プログラマからのメッセージが添付されています。以下に表示します。\n--- ここから ---\n";
const char kMessageEnd[] = "\n--- ここまで ---\n";
const char kChoice[] = "例外を起こすには、[はい] を\n無視して続けるには、[いいえ] を\n以降、今回と同じアサートを無視するには "
                       "[キャンセル] を\nクリックしてください。\n";
const char kSuppressed[] = "アサートによるダイアログの表示が禁止されている間に、%d "
                           "回のアサートを検出しました。\n最後のアサートメッセージを保持しています、それを表示しますか？";
const char kSubThreads[] = "プログラム実行中に、サブスレッドが %d "
                           "回アサートしています。\nサブスレッドのアサートは、MessageBox "
                           "による報告ができないため、\n%s\nに記録するのみとなっています。\nこのファイルで、サブスレッドのアサー"
                           "トを確認してください。\nなお、プログラム実行中に、このファイルを確認しながらテスト作業を進めるには、"
                           "\ndebugview.exe が便利です。";
const char kTotal[] = "プログラム実行中に全部で %d 回のアサートが検出されています。\nアサートの詳細は、\n%s\nに記録されています。"
                      "\n今すぐ、notepad でこのファイルを開きますか？";

} // namespace

QanXDebug::QanXDebug() : m_MainThreadId(platform::currentThreadId()) {}

QanXDebug& QanXDebug::GetInstance()
{
    static QanXDebug instance;
    return instance;
}

int32_t QanXDebug::MessageBox(const char* text, int32_t style)
{
    // Raising the thread's priority while the box is open is not open to an
    // unprivileged process here; the box runs at the caller's priority.
    platform::yieldThread();
    if (!platform::mainWindowVisible())
        style |= platform::kMessageBoxTopMost | platform::kMessageBoxSetForeground;
    return platform::showMessageBox(text, style);
}

int32_t QanXDebug::OnAssert(const char* file, int line, const char* message)
{
    QanXDebug& self = GetInstance();
    if (platform::currentThreadId() != self.m_MainThreadId) {
        ++self.m_SubThreadCount;
        return 1;
    }
    // One attempt on the lock word, not a recursive try: an assertion raised while
    // the box is open on this same thread is counted, not shown.
    if (!self.m_DialogLock.Attempt()) {
        ++self.m_SuppressedCount;
        ++self.m_TotalCount;
        return 1;
    }
    const bool enabled = self.m_DialogsEnabled.load() != 0;
    if (enabled && ShowSuppressedAsserts())
        MessageBox(kShowCurrent, platform::kMessageBoxOk | platform::kMessageBoxIconInformation);

    std::string text = Format(kAssertFailed, file ? file : "", line);
    if (message) {
        text += kMessageStart;
        text += message;
        text += kMessageEnd;
    }
    self.m_LastMessage = text.c_str();

    int32_t result = 1;
    if (enabled) {
        const std::string shown = text + kChoice;
        switch (MessageBox(shown.c_str(), platform::kMessageBoxYesNoCancel | platform::kMessageBoxIconError)) {
        case platform::kMessageBoxResultYes:
            QanZDebug::Break();
            result = 1;
            break;
        case platform::kMessageBoxResultNo:
            result = 1;
            break;
        case platform::kMessageBoxResultCancel:
            result = 2;
            break;
        default:
            result = 0;
            break;
        }
    } else {
        ++self.m_SuppressedCount;
    }
    ++self.m_TotalCount;
    self.m_DialogLock.Release();
    return result;
}

bool QanXDebug::ShowSuppressedAsserts()
{
    QanXDebug& self = GetInstance();
    QanZSemaphoreX::ScopedExLock guard(&self.m_ReportLock, QANZ_HERE);
    const int32_t suppressed = self.m_SuppressedCount.load();
    if (suppressed <= 0)
        return false;
    const std::string question = Format(kSuppressed, static_cast<int>(suppressed));
    if (MessageBox(question.c_str(), platform::kMessageBoxYesNo | platform::kMessageBoxIconQuestion) ==
        platform::kMessageBoxResultYes)
        MessageBox(self.m_LastMessage.GetText(), platform::kMessageBoxOk | platform::kMessageBoxIconInformation);
    self.m_SuppressedCount = 0;
    return true;
}

void QanXDebug::EnableDialogs(int enable)
{
    GetInstance().m_DialogsEnabled = enable;
    if (enable)
        ShowSuppressedAsserts();
}

void QanXDebug::EndReport()
{
    QanXDebug& self = GetInstance();
    ShowSuppressedAsserts();
    const std::string path = QanZDebug::GetDebugFilePath(nullptr);
    if (!path.empty()) {
        const int32_t sub = self.m_SubThreadCount.load();
        if (sub > 0) {
            const std::string text = Format(kSubThreads, static_cast<int>(sub), path.c_str());
            MessageBox(text.c_str(), platform::kMessageBoxOk | platform::kMessageBoxIconInformation);
        }
        const int32_t all = self.m_TotalCount.load() + sub;
        if (all > 0) {
            const std::string text = Format(kTotal, static_cast<int>(all), path.c_str());
            if (MessageBox(text.c_str(), platform::kMessageBoxYesNo | platform::kMessageBoxIconQuestion) ==
                platform::kMessageBoxResultYes)
                platform::openFileForUser(path.c_str());
        }
    }
    self.m_TotalCount = 0;
    self.m_SubThreadCount = 0;
}
