#include "qanbasiclibs/qany/selftest/QanYTestForObjContainerReliability.h"

#include <algorithm>
#include <new>

#include "platform/Cpu.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qany/selftest/QanYTestSets.h"

namespace {

// A draw of the C library's generator spread over -32768..32767.
int32_t RandomHalfWord()
{
    const int32_t v = QanZRand() * 65536 / kQanZRandMax - 32768;
    return std::clamp(v, -32768, 32767);
}

void TraceContradiction(int32_t which, const QanYTestForObjContainerReliabilityElement* e)
{
    QanZDebug::TracePrintf("QanYTestForObjContainerReliability::TestFunc() : #%d 矛盾が検出されました。(%d + %d = %d)\n",
                           which, e ? e->m_a.load() : 0, e ? e->m_b.load() : 0, e ? e->m_c.load() : 0);
}

} // namespace

QanYTestForObjContainerReliabilityElement::QanYTestForObjContainerReliabilityElement(
    const QanYTestForObjContainerReliabilityElement& other)
    : QanZObjContents(other)
{
    SetValues(other.m_a, other.m_b, other.m_c);
}

void QanYTestForObjContainerReliabilityElement::SetValues(int32_t a, int32_t b, int32_t c)
{
    m_a.store(a, std::memory_order_relaxed);
    m_b.store(b, std::memory_order_relaxed);
    m_c.store(c, std::memory_order_relaxed);
}

QanYTestForObjContainerReliability::~QanYTestForObjContainerReliability()
{
    Quit();
}

QanYTestForObjContainerReliability::Element* QanYTestForObjContainerReliability::NewElement(Holder& container)
{
    auto* element = new (std::nothrow) Element;
    container.Set(element, sizeof(Element));
    return element;
}

int16_t QanYTestForObjContainerReliability::OneShotMain()
{
    for (int32_t i = 0; i < m_nRounds; ++i) {
        if (TestFunc() != 0)
            return -1;
    }
    return 0;
}

int16_t QanYTestForObjContainerReliability::CheckViaHandle(Holder& container)
{
    QanZObjContainerLock handle = container.GetLock(false);
    return Check(handle.Get<Element>());
}

int16_t QanYTestForObjContainerReliability::Check(const Element* element)
{
    if (!element)
        return -1;
    const int32_t a = element->m_a.load(std::memory_order_relaxed);
    const int32_t b = element->m_b.load(std::memory_order_relaxed);
    const int32_t c = element->m_c.load(std::memory_order_relaxed);
    if (a + b == c)
        return 0;
    QanZDebug::TracePrintf("QanYTestForObjContainerReliability::Check() : 矛盾が検出されました。(%d + %d = %d)\n", a, b, c);
    return -1;
}

int16_t QanYTestForObjContainerReliability::CheckViaContainer(Holder& container)
{
    QanZObjContainerLock handle = container.GetLock(false);
    return Check(container.Get());
}

void QanYTestForObjContainerReliability::UpdateViaHandle(Holder& container)
{
    QanZObjContainerLock handle = container.GetLockedObj(false);
    Fill(handle.Get<Element>());
}

void QanYTestForObjContainerReliability::Fill(Element* element)
{
    if (!element)
        return;
    const int32_t a = RandomHalfWord();
    const int32_t b = RandomHalfWord();
    element->m_a.store(a, std::memory_order_relaxed);
    element->m_b.store(b, std::memory_order_relaxed);
    // Widens the window in which an unguarded reader sees a + b differ from c.
    platform::cpuRelax();
    platform::sleepMs(0);
    element->m_c.store(a + b, std::memory_order_relaxed);
}

void QanYTestForObjContainerReliability::UpdateViaContainer(Holder& container)
{
    QanZObjContainerLock handle = container.GetLockedObj(false);
    Fill(container.Get());
}

void QanYTestForObjContainerReliability::UpdateNew(Holder& container)
{
    QanZObjContainerLock handle = container.GetLockedObj(false);
    Element* element = handle.Get<Element>();
    if (element && element->m_RefCount < 2) {
        Fill(element);
        return;
    }
    auto* fresh = new (std::nothrow) Element;
    if (!fresh || Holder::Attach(handle, fresh, sizeof(Element)) != 0) {
        delete fresh;
        return;
    }
    Fill(fresh);
}

void QanYTestForObjContainerReliability::UpdateCopy(Holder& container)
{
    QanZObjContainerLock handle = container.GetLockedObj(false);
    Element* element = handle.Get<Element>();
    if (element && element->m_RefCount > 1) {
        auto* copy = new (std::nothrow) Element(*element);
        if (copy && Holder::Attach(handle, copy, sizeof(Element)) != 0)
            delete copy;
    }
    Fill(container.Get());
}

int16_t QanYTestForObjContainerReliability::TestFunc()
{
    Holder l1;
    Holder l2;
    NewElement(l1);
    NewElement(l2);
    NewElement(m_SharedB);

    UpdateViaHandle(l1);
    m_SharedA = l1;

    int16_t code = CheckViaHandle(m_SharedA);
    if (code == 0)
        code = CheckViaContainer(l1);
    if (code == 0) {
        UpdateViaContainer(m_SharedB);
        UpdateViaHandle(l2);
        code = CheckViaContainer(m_SharedB);
    }
    if (code == 0)
        code = CheckViaHandle(l2);

    if (code == 0) {
        m_SharedB = m_SharedA;
        m_SharedA = l2;
        l2 = l1;
        l1 = m_SharedA;
        l2.Set(nullptr, 0);
        l1.Set(nullptr, 0);
        UpdateNew(m_SharedA);
        UpdateCopy(m_SharedB);

        // Copy on write: an unshared element is filled in place, a shared one is
        // left to its other holders.
        Element* f = NewElement(l1);
        if (f)
            f->SetValues(48, 49, 50);
        UpdateNew(l1);
        if (!f || l1.Get() != f || CheckViaContainer(l1) != 0) {
            TraceContradiction(3, l1.Get());
            code = -1;
        } else {
            f->SetValues(49, 50, 52);
            l2 = l1;
            UpdateNew(l2);
            if (f->m_a.load(std::memory_order_relaxed) != 49) {
                TraceContradiction(1, l1.Get());
                code = -1;
            } else if (l1.Get() != f || l2.Get() == f || CheckViaContainer(l2) != 0) {
                TraceContradiction(2, l1.Get());
                code = -1;
            }
        }
        NewElement(l1);
        l2 = l1;
        l1 = l2;
        l2 = l2;
    }
    l2.Set(nullptr, 0);
    l1.Set(nullptr, 0);
    return code;
}

int16_t QanYTestForObjContainerReliability::ExecTest(int32_t sets)
{
    if (sets < 1)
        return -1;
    Element self;
    Fill(&self);
    const int16_t selfCheck = Check(&self);
    if (selfCheck != 0) {
        QanZDebug::TracePrintf("自己矛盾\n");
        return selfCheck;
    }
    return QanYRunTestSets(
        *this, sets,
        [this](int32_t i) {
            QanZDebug::TracePrintf("QanYTestForObjContainerReliability の信頼性テスト (%d回 x %d セット目)\n",
                                   m_nRounds, i);
        },
        [this] { return OneShotMain(); }, QanYTraceAllTestsPassed);
}

int16_t QanYTestForObjContainerReliability::Test(int32_t sets, int32_t rounds)
{
    QanYTestForObjContainerReliability test(rounds);
    return test.ExecTest(sets);
}
