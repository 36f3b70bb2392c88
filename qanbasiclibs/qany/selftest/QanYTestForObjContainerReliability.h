#pragma once
// Reliability self-test of shared ownership: the calling thread and a one-shot
// worker fill, check, share and split elements held by two shared containers
// while each also works on containers of its own. An element whose a + b is not
// c was seen half written, and a copy-on-write update that changed an element
// another container still holds broke the sharing. Results go to the trace
// output.
//
// The steps are virtual so that a test can break one of them and see the
// failure reported.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

class QanYTestForObjContainerReliabilityElement : public QanZObjContents {
public:
    QanYTestForObjContainerReliabilityElement() = default;
    // a, b and c copied; the copy's root is marked as made by copy.
    QanYTestForObjContainerReliabilityElement(const QanYTestForObjContainerReliabilityElement& other);
    QanYTestForObjContainerReliabilityElement& operator=(const QanYTestForObjContainerReliabilityElement&) = delete;

    void SetValues(int32_t a, int32_t b, int32_t c);

    // Written and read under the element's lock; atomic only so that a test that
    // breaks the locking stays defined.
    std::atomic<int32_t> m_a{0};
    std::atomic<int32_t> m_b{0};
    std::atomic<int32_t> m_c{0};
};

class QanYTestForObjContainerReliability : public QanYOneShotThread {
public:
    using Element = QanYTestForObjContainerReliabilityElement;
    using Holder = QanZObjContainer<Element>;

    // Rounds of TestFunc per thread and set.
    static constexpr int32_t kRounds = 10000;

    explicit QanYTestForObjContainerReliability(int32_t rounds = kRounds) : m_nRounds(rounds) {}
    ~QanYTestForObjContainerReliability() override;

    // Up to m_nRounds rounds of TestFunc; -1 at the first failure, else 0.
    int16_t OneShotMain() override;
    virtual int16_t CheckViaHandle(Holder& container);
    // 0 when a + b = c; else a trace line and -1.
    virtual int16_t Check(const Element* element);
    virtual int16_t CheckViaContainer(Holder& container);
    virtual void UpdateViaHandle(Holder& container);
    // New random a and b in -32768..32767, a yield, then c = a + b.
    virtual void Fill(Element* element);
    virtual void UpdateViaContainer(Holder& container);
    // Fills an unshared element in place, else gives the container a new one.
    virtual void UpdateNew(Holder& container);
    // Gives the container a copy of a shared element, then fills its element.
    virtual void UpdateCopy(Holder& container);

    // One round; 0 or the first failing code.
    int16_t TestFunc();
    // 0 when every set passed, -1 for sets < 1, else the first failing code.
    int16_t ExecTest(int32_t sets);
    // Runner: builds the test, runs ExecTest and ends the worker.
    static int16_t Test(int32_t sets, int32_t rounds = kRounds);

    // Destroyed B first, then A.
    Holder m_SharedA;
    Holder m_SharedB;
    int32_t m_nRounds;

protected:
    // A new zeroed element for the container.
    static Element* NewElement(Holder& container);
};
