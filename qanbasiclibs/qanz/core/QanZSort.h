#pragma once
// Parallel merge sort of an array of entries. The array is split in halves into a
// tree of nodes; ranges below twice the minimum block are sorted in place by the
// quick sort base, and sorted halves are merged bottom-up (equal entries keep their
// order in a merge). Nodes wait in a pending list for worker jobs of the thread
// service while the calling thread works along and waits for the root.
//
// Lock order: the sort lock may be held while taking node locks (TryClaim); a
// node lock is never held while taking another node's lock or the sort lock.
#include <cstdint>
#include <new>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qanz/math/QanZQuickSort.h"

// Type definitions of the sort.
class QanZSortDefine {
public:
    // Node states.
    enum : int32_t {
        kNew = 0,
        kSplit = 1,
        kChildrenDone = 2,
        kClaimedSort = 3,
        kSorted = 5,
        kClaimedMerge = 6,
        kMerged = 7,
        kFailed = 8,
        kCancelled = 9,
    };
    static bool IsFinal(int32_t state)
    {
        return state == kSorted || state == kMerged || state == kFailed || state == kCancelled;
    }
};

// A shareable lock used as a binary event.
class QanZSortemaphoreContents : public QanZObjContents, public QanZSemaphoreX {
public:
    QanZSortemaphoreContents() = default;
    ~QanZSortemaphoreContents() override = default;
};

// The second process-wide thread-service holder; nothing installs a service in it
// unless a program does so itself.
QanZObjContainer<QanZThreadService>& QanZSortSecondService();

template <class T, class L>
class QanZSort : public QanZQuickSort, public QanZSortDefine {
public:
    // Positive when the entry at a sorts after the entry at b.
    using CompareFunc = int32_t (*)(const T* a, const T* b, L* userData);

    template <class E>
    class QanZMergeSortElm : public QanZObjContents, public QanZSortDefine {
    public:
        using Holder = QanZObjContainer<QanZMergeSortElm<E>>;

        QanZMergeSortElm(E* first, int32_t count, const Holder* parent) : m_First(first), m_Count(count)
        {
            if (parent)
                m_Parent = *parent;
            m_DoneEvent.Set(new (std::nothrow) QanZSortemaphoreContents, sizeof(QanZSortemaphoreContents));
        }
        ~QanZMergeSortElm() override
        {
            m_DoneEvent.Set(nullptr, 0);
            m_Children[0].Set(nullptr, 0);
            m_Children[1].Set(nullptr, 0);
            m_Sibling.Set(nullptr, 0);
            m_Parent.Set(nullptr, 0);
        }

        E* m_First;
        int32_t m_Count;
        Holder m_Parent;
        Holder m_Sibling;
        Holder m_Children[2];
        QanZSemaphoreX m_NodeLock;
        int32_t m_State = kNew;
        QanZObjContainer<QanZSortemaphoreContents> m_DoneEvent;
    };
    using Node = QanZMergeSortElm<T>;
    using NodeHolder = typename Node::Holder;

    QanZSort() = default;
    ~QanZSort() override
    {
        m_Pending.DelAll();
        m_Jobs.DelAll();
    }
    QanZSort(const QanZSort&) = delete;
    QanZSort& operator=(const QanZSort&) = delete;

    int32_t Compare(const void* a, const void* b) override
    {
        return m_CompareFunc(static_cast<const T*>(a), static_cast<const T*>(b), m_UserData);
    }

    // Sorts the array in place. 0 sorted; 1 cancelled; -1 failed (also when a worker
    // node failed); or the quick sort's code. On any result but 0 the order of the
    // array is unspecified (a permutation of the entries).
    int16_t MergeSort(T* array, int32_t count, int32_t minimumBlock, int32_t maximumJobs, QanZProgress* progress);

    // Node operations, each under the node lock.
    static bool TryClaim(Node* node);
    static int32_t GetState(Node* node);
    static void SetState(Node* node, int32_t state);
    static void WaitForNode(Node* node, QanZProgress* progress);

    static int16_t MergeSortInternal(QanZSort* sort, NodeHolder& node);
    static int16_t ThreadProcess4Sort(QanZSort* sort, int32_t param);
    static bool GetNextNode(QanZSort* sort, NodeHolder& out);
    static void FinishNode(Node* node);

    int32_t m_MinimumBlock = -1;
    int32_t m_MaximumJobs = -1; // -1: no limit
    QanZProgress* m_Progress = nullptr;
    CompareFunc m_CompareFunc = nullptr;
    L* m_UserData = nullptr;
    bool m_Abort = false;   // guarded by m_SortLock
    bool m_Closing = false; // guarded by m_SortLock
    bool m_SecondService = false;
    QanZSemaphoreX m_SortLock;
    QanZListTemplate<QanZObjContainer<QanZThreadServiceJob>> m_Jobs;
    QanZListTemplate<NodeHolder> m_Pending;

private:
    QanZObjContainer<QanZThreadService>& Service()
    {
        return m_SecondService ? QanZSortSecondService() : QanZThreadService::s_spService;
    }
    bool AbortOrCancelled()
    {
        bool abort;
        {
            QanZSemaphoreX::ScopedExLock g(&m_SortLock, QANZ_HERE);
            abort = m_Abort;
        }
        return abort || (m_Progress && m_Progress->IsCancelled());
    }
    // Under the sort lock: drops every job that has finished.
    void PruneJobs();
    // Under the sort lock: starts one worker job.
    void StartJob(const char* name);
};


template <class T, class L>
bool QanZSort<T, L>::TryClaim(Node* node)
{
    QanZSemaphoreX::ScopedExLock g(&node->m_NodeLock, QANZ_HERE);
    if (node->m_State == kNew) {
        node->m_State = kClaimedSort;
        return true;
    }
    if (node->m_State == kChildrenDone) {
        node->m_State = kClaimedMerge;
        return true;
    }
    return false;
}

template <class T, class L>
int32_t QanZSort<T, L>::GetState(Node* node)
{
    QanZSemaphoreX::ScopedExLock g(&node->m_NodeLock, QANZ_HERE);
    return node->m_State;
}

template <class T, class L>
void QanZSort<T, L>::SetState(Node* node, int32_t state)
{
    int32_t old;
    {
        QanZSemaphoreX::ScopedExLock g(&node->m_NodeLock, QANZ_HERE);
        old = node->m_State;
        if (state != old) {
            node->m_State = state;
            if (IsFinal(state)) {
                node->m_Children[0].Set(nullptr, 0);
                node->m_Children[1].Set(nullptr, 0);
            }
        }
    }
    // Wakes a thread in WaitForNode.
    if (old == kSplit && node->m_DoneEvent.Get())
        node->m_DoneEvent.Get()->Release();
}

template <class T, class L>
void QanZSort<T, L>::WaitForNode(Node* node, QanZProgress* progress)
{
    QanZSortemaphoreContents* event = node->m_DoneEvent.Get();
    if (!event) {
        platform::sleepMs(1);
        return;
    }
    bool armed = false;
    {
        QanZSemaphoreX::ScopedExLock g(&node->m_NodeLock, QANZ_HERE);
        const int32_t s = node->m_State;
        if (s != kChildrenDone && !IsFinal(s)) {
            event->Lock(QANZ_HERE);
            armed = true;
        }
    }
    if (!armed)
        return;
    // Blocks until SetState moves the node out of state 1; a cancel ends the wait
    // too, so that the caller can give up on nodes nobody will take any more.
    const uint32_t tid = QanZSemaphoreX::GetThreadId();
    QanZSemaphoreX::LockWait(event, tid, -1, progress, nullptr);
    event->Release();
}

template <class T, class L>
void QanZSort<T, L>::PruneJobs()
{
    QanZListElement* e = m_Jobs.m_Top.m_Prev;
    while (e != &m_Jobs.m_Top) {
        QanZListElement* prev = e->m_Prev;
        auto* el = static_cast<typename QanZListTemplate<QanZObjContainer<QanZThreadServiceJob>>::Element*>(e);
        QanZThreadServiceJob* job = el->m_Data.Get();
        if (!job || job->Wait(0) == 0) {
            m_Jobs.Remove(e);
            delete el;
        }
        e = prev;
    }
}

template <class T, class L>
void QanZSort<T, L>::StartJob(const char* name)
{
    QanZObjContainer<QanZThreadService>& holder = Service();
    QanZThreadService* service = holder.Get();
    if (!service)
        return;
    QanZObjContainer<QanZThreadServiceJob> job;
    if (service->AddJobFunc(&job, reinterpret_cast<QanZThreadServiceJobFunc>(&QanZSort::ThreadProcess4Sort), this, 0,
                            0, 0, -1) != 0 ||
        !job.Get())
        return;
    job.Get()->m_Name = name;
    m_Jobs.AddTail(job);
}

template <class T, class L>
int16_t QanZSort<T, L>::MergeSortInternal(QanZSort* sort, NodeHolder& holder)
{
    Node* node = holder.Get();
    const int32_t state = GetState(node);
    int16_t result = -1;
    const int32_t n = node->m_Count;
    if (state == kClaimedSort) {
        if (n < 2 * sort->m_MinimumBlock) {
            if (n < 2) {
                SetState(node, kSorted);
                result = 0;
            } else {
                result = sort->QuickSort(node->m_First, n, static_cast<int32_t>(sizeof(T)), sort->m_Progress);
                if (result == 0) {
                    SetState(node, kSorted);
                } else if (result == 1) {
                    SetState(node, kCancelled);
                } else {
                    SetState(node, kFailed);
                    QanZSemaphoreX::ScopedExLock g(&sort->m_SortLock, QANZ_HERE);
                    sort->m_Abort = true;
                }
            }
        } else {
            const int32_t half = n / 2;
            NodeHolder left;
            NodeHolder right;
            left.Set(new (std::nothrow) Node(node->m_First, half, &holder), sizeof(Node));
            right.Set(new (std::nothrow) Node(node->m_First + half, n - half, &holder), sizeof(Node));
            if (!left.Get() || !right.Get() || !left.Get()->m_DoneEvent.Get() || !right.Get()->m_DoneEvent.Get()) {
                SetState(node, kFailed);
                result = -1;
            } else {
                {
                    QanZSemaphoreX::ScopedExLock g(&node->m_NodeLock, QANZ_HERE);
                    node->m_State = kSplit;
                    node->m_Children[0] = left;
                    node->m_Children[1] = right;
                }
                left.Get()->m_Sibling = right;
                right.Get()->m_Sibling = left;
                TryClaim(left.Get());
                {
                    QanZSemaphoreX::ScopedExLock g(&sort->m_SortLock, QANZ_HERE);
                    // Listed even while closing: the close step cancels what
                    // nobody took, which breaks the nodes' reference cycles.
                    sort->m_Pending.AddTail(right);
                    sort->m_Pending.AddTail(left);
                    if (!sort->m_Closing) {
                        sort->PruneJobs();
                        const int32_t jobs = sort->m_Jobs.GetCount();
                        if (jobs < sort->m_Pending.GetCount() && (sort->m_MaximumJobs == -1 || jobs < sort->m_MaximumJobs))
                            sort->StartJob("QanZSort:MergeSortInternal()");
                    }
                }
                result = MergeSortInternal(sort, left);
                // The node's own final state was reported by its children.
                return result;
            }
        }
    } else if (state == kClaimedMerge) {
        const int32_t half = n / 2;
        QanZBuffer<T> work;
        T* out = work.Alloc(n, true);
        if (!out) {
            SetState(node, kFailed);
            result = -1;
        } else {
            T* a = node->m_First;
            T* const aEnd = a + half;
            T* b = aEnd;
            T* const bEnd = node->m_First + n;
            T* o = out;
            bool cancelled = false;
            while (a < aEnd && b < bEnd) {
                // The right entry goes first only when it sorts strictly before.
                if (sort->Compare(a, b) > 0)
                    *o++ = *b++;
                else
                    *o++ = *a++;
                if (sort->m_Progress && sort->m_Progress->IsCancelled()) {
                    cancelled = true;
                    break;
                }
            }
            if (cancelled) {
                SetState(node, kCancelled);
                result = 1;
            } else {
                while (a < aEnd)
                    *o++ = *a++;
                while (b < bEnd)
                    *o++ = *b++;
                for (int32_t i = 0; i < n; ++i)
                    node->m_First[i] = out[i];
                SetState(node, kMerged);
                result = 0;
            }
        }
    } else {
        SetState(node, kFailed);
        result = -1;
    }
    FinishNode(node);
    return result;
}

template <class T, class L>
void QanZSort<T, L>::FinishNode(Node* node)
{
    const int32_t state = GetState(node);
    if (state == kSorted || state == kMerged) {
        NodeHolder parent;
        NodeHolder sibling;
        {
            QanZSemaphoreX::ScopedExLock g(&node->m_NodeLock, QANZ_HERE);
            parent = node->m_Parent;
            sibling = node->m_Sibling;
        }
        if (parent.Get() && GetState(parent.Get()) == kSplit) {
            bool goOn;
            if (sibling.Get()) {
                const int32_t s = GetState(sibling.Get());
                goOn = s == kSorted || s == kMerged;
            } else {
                goOn = state == kSorted;
            }
            if (goOn) {
                Node* p = parent.Get();
                bool wasSplit;
                {
                    QanZSemaphoreX::ScopedExLock g(&p->m_NodeLock, QANZ_HERE);
                    wasSplit = p->m_State == kSplit;
                }
                if (wasSplit) {
                    // Only one of the two children gets here first.
                    int32_t old;
                    {
                        QanZSemaphoreX::ScopedExLock g(&p->m_NodeLock, QANZ_HERE);
                        old = p->m_State;
                        if (old == kSplit)
                            p->m_State = kChildrenDone;
                    }
                    if (old == kSplit && p->m_DoneEvent.Get())
                        p->m_DoneEvent.Get()->Release();
                }
            }
        }
    } else if (state == kFailed || state == kCancelled) {
        NodeHolder parent;
        {
            QanZSemaphoreX::ScopedExLock g(&node->m_NodeLock, QANZ_HERE);
            parent = node->m_Parent;
        }
        if (parent.Get() && GetState(parent.Get()) != state) {
            SetState(parent.Get(), state);
            FinishNode(parent.Get());
        }
    } else {
        return;
    }
    QanZSemaphoreX::ScopedExLock g(&node->m_NodeLock, QANZ_HERE);
    node->m_Parent.Set(nullptr, 0);
    node->m_Sibling.Set(nullptr, 0);
    node->m_Children[0].Set(nullptr, 0);
    node->m_Children[1].Set(nullptr, 0);
}

template <class T, class L>
bool QanZSort<T, L>::GetNextNode(QanZSort* sort, NodeHolder& out)
{
    if (sort->AbortOrCancelled())
        return false;
    QanZSemaphoreX::ScopedExLock g(&sort->m_SortLock, QANZ_HERE);
    QanZListElement* e = sort->m_Pending.m_Top.m_Prev;
    while (e != &sort->m_Pending.m_Top) {
        QanZListElement* prev = e->m_Prev;
        auto* el = static_cast<typename QanZListTemplate<NodeHolder>::Element*>(e);
        Node* node = el->m_Data.Get();
        if (node && TryClaim(node)) {
            out = el->m_Data;
            return true;
        }
        if (!node || IsFinal(GetState(node))) {
            sort->m_Pending.Remove(e);
            delete el;
        }
        e = prev;
    }
    return false;
}

template <class T, class L>
int16_t QanZSort<T, L>::ThreadProcess4Sort(QanZSort* sort, int32_t)
{
    int16_t result = 0;
    NodeHolder node;
    if (GetNextNode(sort, node)) {
        result = MergeSortInternal(sort, node);
        node.Set(nullptr, 0);
        if (result == 0) {
            QanZSemaphoreX::ScopedExLock g(&sort->m_SortLock, QANZ_HERE);
            if (!sort->m_Closing)
                sort->StartJob("QanZSort:ThreadProcess4Sort()");
        }
    }
    QanZSemaphoreX::ScopedExLock g(&sort->m_SortLock, QANZ_HERE);
    sort->PruneJobs();
    return result;
}

template <class T, class L>
int16_t QanZSort<T, L>::MergeSort(T* array, int32_t count, int32_t minimumBlock, int32_t maximumJobs,
                                  QanZProgress* progress)
{
    m_MinimumBlock = minimumBlock < 1 ? 1 : minimumBlock;
    m_MaximumJobs = maximumJobs;
    m_Progress = progress;
    if (!m_CompareFunc || (count > 0 && !array))
        return -1;

    NodeHolder root;
    root.Set(new (std::nothrow) Node(array, count < 0 ? 0 : count, nullptr), sizeof(Node));
    if (!root.Get() || !root.Get()->m_DoneEvent.Get())
        return -1;
    if (!TryClaim(root.Get()))
        return -2;

    int16_t result = MergeSortInternal(this, root);
    if (result == 0) {
        for (;;) {
            const int32_t s = GetState(root.Get());
            if (s == kSplit) {
                if (AbortOrCancelled()) {
                    // Pending nodes are no longer handed out, so the root would
                    // never finish: give up on the rest.
                    bool abort;
                    {
                        QanZSemaphoreX::ScopedExLock g(&m_SortLock, QANZ_HERE);
                        abort = m_Abort;
                    }
                    SetState(root.Get(), abort ? kFailed : kCancelled);
                    break;
                }
                NodeHolder node;
                if (GetNextNode(this, node)) {
                    result = MergeSortInternal(this, node);
                    if (result != 0)
                        break;
                } else {
                    WaitForNode(root.Get(), m_Progress);
                }
            } else if (s == kChildrenDone) {
                if (TryClaim(root.Get())) {
                    result = MergeSortInternal(this, root);
                    break;
                }
            } else if (IsFinal(s)) {
                break;
            }
        }
    }

    // Close: no job may start any more; cancel the waiting ones and wait for the
    // rest, so that no job touches this object after the return.
    QanZListTemplate<QanZObjContainer<QanZThreadServiceJob>> kept;
    {
        QanZSemaphoreX::ScopedExLock g(&m_SortLock, QANZ_HERE);
        m_Closing = true;
        QanZThreadService* service = Service().Get();
        while (QanZListElement* e = m_Jobs.RemoveBottom()) {
            auto* el = static_cast<typename QanZListTemplate<QanZObjContainer<QanZThreadServiceJob>>::Element*>(e);
            if (!service || service->DelJob(el->m_Data) != 0)
                kept.InsBottom(el);
            else
                delete el;
        }
    }
    for (int32_t i = 0; i < kept.GetCount(); ++i) {
        if (QanZObjContainer<QanZThreadServiceJob>* job = kept.GetAt(i)) {
            if (job->Get())
                job->Get()->Wait(-1);
        }
    }
    kept.DelAll();
    // A node that failed or was cancelled on a worker shows in the root's state.
    const int32_t rootState = GetState(root.Get());
    // Nodes nobody took hold each other (parent, sibling, children): cancel them so
    // that they drop their links and are freed.
    while (QanZListElement* e = m_Pending.RemoveTop()) {
        auto* el = static_cast<typename QanZListTemplate<NodeHolder>::Element*>(e);
        if (Node* node = el->m_Data.Get()) {
            if (!IsFinal(GetState(node))) {
                SetState(node, kCancelled);
                FinishNode(node);
            }
        }
        delete el;
    }

    if (result == 0 && rootState == kFailed)
        result = -1;
    else if (result == 0 && rootState == kCancelled)
        result = 1;
    else if (result == 0 && rootState != kSorted && rootState != kMerged)
        result = -1;
    root.Set(nullptr, 0);
    return result;
}
