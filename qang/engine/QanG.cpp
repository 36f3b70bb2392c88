#include "qang/engine/QanG.h"

#include <mutex>
#include <new>

namespace {

std::atomic<QanG*> g_Instance{nullptr};
std::mutex g_InstanceMutex;
std::atomic<int32_t> g_Language{0};
std::atomic<bool> g_ResolveKeys{false};

} // namespace

QanG* QanG::GetInstance()
{
    return g_Instance.load(std::memory_order_acquire);
}

int16_t QanG::Init(int32_t versionCode, int32_t compatibility)
{
    std::lock_guard<std::mutex> guard(g_InstanceMutex);
    QanG* instance = g_Instance.load(std::memory_order_acquire);
    if (!instance) {
        instance = new (std::nothrow) QanG;
        if (!instance)
            return -1;
    }
    instance->m_VersionCode = versionCode;
    instance->m_Compatibility = compatibility;
    g_Instance.store(instance, std::memory_order_release);
    return 0;
}

void QanG::End()
{
    std::lock_guard<std::mutex> guard(g_InstanceMutex);
    delete g_Instance.exchange(nullptr, std::memory_order_acq_rel);
}

int32_t QanG::GetVersionCode()
{
    const QanG* instance = GetInstance();
    return instance ? instance->m_VersionCode : kDefaultVersionCode;
}

int32_t QanG::GetCompatibility()
{
    const QanG* instance = GetInstance();
    return instance ? instance->m_Compatibility : kDefaultCompatibility;
}

bool QanG::IsDevelopParamVersion3OrLater()
{
    const QanG* instance = GetInstance();
    return instance && instance->m_VersionCode / 10 > 2;
}

bool QanG::IsDevelopParamVersion5OrLater()
{
    const QanG* instance = GetInstance();
    return instance && instance->m_VersionCode / 10 > 4;
}

bool QanG::IsNewParamVersion()
{
    const QanG* instance = GetInstance();
    if (!instance)
        return false;
    return instance->m_VersionCode == 15 || IsDevelopParamVersion3OrLater();
}

int32_t QanG::GetDevelopParamVersionMajor()
{
    return GetVersionLevel() / 10;
}

int32_t QanG::GetVersionLevel()
{
    const QanG* instance = GetInstance();
    return instance ? instance->m_VersionCode : -1;
}

QanGEnvironment* QanG::GetEnvironment()
{
    QanG* instance = GetInstance();
    return instance ? &instance->m_Environment : nullptr;
}

int32_t QanG::GetLanguage()
{
    return g_Language.load(std::memory_order_relaxed);
}

int16_t QanG::SetLanguage(int32_t index)
{
    if (index < 0 || index > kMaxLanguage)
        return -1;
    g_Language.store(index, std::memory_order_relaxed);
    return 0;
}

bool QanG::IsStringTableKeyResolving()
{
    return g_ResolveKeys.load(std::memory_order_relaxed);
}

void QanG::SetStringTableKeyResolving(bool on)
{
    g_ResolveKeys.store(on, std::memory_order_relaxed);
}

const char* QanG::GetContainerVersionText()
{
    const QanG* instance = GetInstance();
    if (!instance || instance->m_ContainerVersionText.IsEmpty())
        return nullptr;
    return instance->m_ContainerVersionText.GetText();
}

void QanG::SetContainerVersionText(const char* text)
{
    if (QanG* instance = GetInstance())
        instance->m_ContainerVersionText = text ? text : "";
}
