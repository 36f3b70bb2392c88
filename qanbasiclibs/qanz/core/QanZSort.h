#pragma once
// Parallel merge sort of an array of entries. The array is split in halves into a
// tree of nodes; ranges below twice the minimum block are sorted in place by the
// quick sort base, and sorted halves are merged bottom-up (equal entries keep their
// order in a merge). Nodes wait in a pending list for worker jobs of the thread
// service while the calling thread works along and waits for the root.
//
// Lock order: the sort lock may be held while taking node locks (TryClaim) and the
// thread service's lock (starting or cancelling a job); a node lock is never held
// while taking another node's lock or the sort lock.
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
    // Node states; 5, 7, 8 and 9 are final.
    enum : int32_t {
        kNew = 0,          // waiting for a thread
        kSplit = 1,        // two children exist and are being sorted
        kChildrenDone = 2, // both children finished, waiting for the merge
        kClaimedSort = 3,  // claimed for sorting or splitting
        kSorted = 5,       // range sorted directly (leaf)
        kClaimedMerge = 6, // claimed for merging
        kMerged = 7,
        kFailed = 8,
        kCancelled = 9,
    };
    static bool IsFinal(int32_t state)
    {
        return state == kSorted || state == kMerged || state == kFailed || state == kCancelled;
    }
};

// A shareable lock used as a binary event: taken once to arm it, taken again to
// block until another thread releases it.
class QanZSortemaphoreContents : public QanZObjContents, public QanZSemaphoreX {
public:
    QanZSortemaphoreContents() = default;
    ~QanZSortemaphoreContents() override = default;
};

// The second process-wide thread-service holder. Nothing in the library installs a
// service in it, so a sort on it runs on the calling thread alone unless the
// program installs one.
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

        E* m_First;       // the node's range starts here
        int32_t m_Count;  // entries in the range
        Holder m_Parent;  // empty for the root
        Holder m_Sibling; // the other child of the same parent
        Holder m_Children[2];
        QanZSemaphoreX m_NodeLock; // guards the state and the four links
        int32_t m_State = kNew;
        QanZObjContainer<QanZSortemaphoreContents> m_DoneEvent;
    };
    using Node = QanZMergeSortElm<T>;
    using NodeHolder = typename Node::Holder;
    using JobHolder = QanZObjContainer<QanZThreadServiceJob>;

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

    // Sorts the array in place: 0 sorted; 1 cancelled; -1 failed (also when a node
    // handled by a worker failed); -2 the root could not be claimed; or the quick
    // sort's code. On any result but 0 the array holds a permutation of its entries
    // in no particular order. A minimum block below 1 counts as 1.
    int16_t MergeSort(T* array, int32_t count, int32_t minimumBlock, int32_t maximumJobs, QanZProgress* progress);

    // Node operations, each under the node lock.
    static bool TryClaim(Node* node);
    static int32_t GetState(Node* node);
    static void SetState(Node* node, int32_t state);
    // Blocks while the node is split (state 1), at most one slice of time, so that
    // the caller can look for work and for a cancel again.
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
    bool m_Abort = false;   // a leaf sort failed; guarded by m_SortLock
    bool m_Closing = false; // no job may start any more; guarded by m_SortLock
    bool m_SecondService = false;
    QanZSemaphoreX m_SortLock;
    QanZListTemplate<JobHolder> m_Jobs;
    QanZListTemplate<NodeHolder> m_Pending;

private:
    using JobElement = typename QanZListTemplate<JobHolder>::Element;
    using NodeElement = typename QanZListTemplate<NodeHolder>::Element;

    // Longest single wait of WaitForNode, in milliseconds.
    static constexpr int32_t kWaitSliceMs = 20;

    QanZObjContainer<QanZThreadService>& ServiceHolder()
    {
        return m_SecondService ? QanZSortSecondService() : QanZThreadService::s_spService;
    }
    bool AbortOrCancelled()
    {
        bool abort;
        {
            QanZSemaphoreX::ScopedExLock guard(&m_SortLock, QANZ_HERE);
            abort = m_Abort;
        }
        return abort || (m_Progress && m_Progress->IsCancelled());
    }
    // Moves the parent from split to children-done; false when it was not split.
    static bool MarkChildrenDone(Node* parent);
    static void SignalDone(Node* node)
    {
        if (QanZSortemaphoreContents* event = node->m_DoneEvent.Get())
            event->QanZSemaphoreX::Release();
    }
    // The job entry: data is the sort.
    static int16_t JobEntry(void* data, int32_t param)
    {
        return ThreadProcess4Sort(static_cast<QanZSort*>(data), param);
    }
    // Under the sort lock: drops every job that has finished.
    void PruneJobs();
    // Under the sort lock: starts one worker job on the selected service.
    void StartJob(const char* name);
    // After the close: every node nobody took is cancelled, so that the nodes drop
    // the links by which they hold each other and are freed.
    void CancelPending();
};

template <class T, class L>
bool QanZSort<T, L>::TryClaim(Node* node)
{
    QanZSemaphoreX::ScopedExLock guard(&node->m_NodeLock, QANZ_HERE);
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
    QanZSemaphoreX::ScopedExLock guard(&node->m_NodeLock, QANZ_HERE);
    return node->m_State;
}

template <class T, class L>
void QanZSort<T, L>::SetState(Node* node, int32_t state)
{
    int32_t old;
    {
        QanZSemaphoreX::ScopedExLock guard(&node->m_NodeLock, QANZ_HERE);
        old = node->m_State;
        if (state != old) {
            node->m_State = state;
            if (IsFinal(state)) {
                node->m_Children[0].Set(nullptr, 0);
                node->m_Children[1].Set(nullptr, 0);
            }
        }
    }
    if (old == kSplit && state != old)
        SignalDone(node);
}

template <class T, class L>
bool QanZSort<T, L>::MarkChildrenDone(Node* parent)
{
    {
        QanZSemaphoreX::ScopedExLock guard(&parent->m_NodeLock, QANZ_HERE);
        if (parent->m_State != kSplit)
            return false;
        parent->m_State = kChildrenDone;
    }
    SignalDone(parent);
    return true;
}

template <class T, class L>
void QanZSort<T, L>::WaitForNode(Node* node, QanZProgress* progress)
{
    QanZSortemaphoreContents* event = node->m_DoneEvent.Get();
    bool armed = false;
    {
        QanZSemaphoreX::ScopedExLock guard(&node->m_NodeLock, QANZ_HERE);
        const int32_t s = node->m_State;
        if (s != kChildrenDone && !IsFinal(s)) {
            event->Lock(QANZ_HERE);
            armed = true;
        }
    }
    if (!armed)
        return;
    // Taken a second time: blocks until SetState moves the node out of state 1 and
    // releases it. The wait is cut into slices, so a cancel or a worker chain that
    // could not start a successor never leaves the caller blocked for good.
    QanZSemaphoreX::LockWait(event, QanZSemaphoreX::GetThreadId(), kWaitSliceMs, progress, nullptr);
    event->QanZSemaphoreX::Release();
}

template <class T, class L>
void QanZSort<T, L>::PruneJobs()
{
    QanZListElement* e = m_Jobs.m_Top.m_Prev;
    while (e != &m_Jobs.m_Top) {
        QanZListElement* prev = e->m_Prev;
        auto* element = static_cast<JobElement*>(e);
        QanZThreadServiceJob* job = element->m_Data.Get();
        if (!job || job->Wait(0) == 0) {
            m_Jobs.Remove(e);
            delete element;
        }
        e = prev;
    }
}

template <class T, class L>
void QanZSort<T, L>::StartJob(const char* name)
{
    // Our own reference for the call, so that the service cannot go meanwhile.
    QanZObjContainer<QanZThreadService> service(ServiceHolder());
    if (!service.Get())
        return;
    JobHolder job;
    if (service->AddJobFunc(&job, &QanZSort::JobEntry, this, 0, 0, 0, -1) != 0 || !job.Get())
        return;
    job->m_Name = name;
    m_Jobs.AddTail(job);
}

template <class T, class L>
int16_t QanZSort<T, L>::MergeSortInternal(QanZSort* sort, NodeHolder& holder)
{
    Node* node = holder.Get();
    const int32_t state = GetState(node);
    const int32_t n = node->m_Count;
    int16_t result = -1;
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
                    QanZSemaphoreX::ScopedExLock guard(&sort->m_SortLock, QANZ_HERE);
                    sort->m_Abort = true;
                }
            }
        } else {
            const int32_t half = n / 2;
            NodeHolder left;
            NodeHolder right;
            left.Set(new (std::nothrow) Node(node->m_First, half, &holder), sizeof(Node));
            right.Set(new (std::nothrow) Node(node->m_First + half, n - half, &holder), sizeof(Node));
            if (!left.Get() || !right.Get() || !left->m_DoneEvent.Get() || !right->m_DoneEvent.Get()) {
                SetState(node, kFailed);
                result = -1;
            } else {
                {
                    QanZSemaphoreX::ScopedExLock guard(&node->m_NodeLock, QANZ_HERE);
                    node->m_State = kSplit;
                    node->m_Children[0] = left;
                    node->m_Children[1] = right;
                }
                {
                    QanZSemaphoreX::ScopedExLock guard(&left->m_NodeLock, QANZ_HERE);
                    left->m_Sibling = right;
                }
                {
                    QanZSemaphoreX::ScopedExLock guard(&right->m_NodeLock, QANZ_HERE);
                    right->m_Sibling = left;
                }
                TryClaim(left.Get());
                {
                    QanZSemaphoreX::ScopedExLock guard(&sort->m_SortLock, QANZ_HERE);
                    // Listed even while closing: the close cancels whatever nobody
                    // took, which frees the nodes.
                    sort->m_Pending.AddTail(right);
                    sort->m_Pending.AddTail(left);
                    if (!sort->m_Closing) {
                        sort->PruneJobs();
                        const int32_t jobs = sort->m_Jobs.GetCount();
                        if (jobs < sort->m_Pending.GetCount() &&
                            (sort->m_MaximumJobs == -1 || jobs < sort->m_MaximumJobs))
                            sort->StartJob("QanZSort:MergeSortInternal()");
                    }
                }
                // This node is split, not final: its children report for it.
                return MergeSortInternal(sort, left);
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
                // The range stays as it was.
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
    NodeHolder parent;
    NodeHolder sibling;
    int32_t state;
    {
        QanZSemaphoreX::ScopedExLock guard(&node->m_NodeLock, QANZ_HERE);
        state = node->m_State;
        parent = node->m_Parent;
        sibling = node->m_Sibling;
    }
    if (state == kSorted || state == kMerged) {
        // Each child stores its own final state before it looks at its sibling, so
        // at least one of two children finishing together sees the other done.
        if (parent.Get() && GetState(parent.Get()) == kSplit) {
            bool goOn;
            if (sibling.Get()) {
                const int32_t s = GetState(sibling.Get());
                goOn = s == kSorted || s == kMerged;
            } else {
                goOn = state == kSorted;
            }
            if (goOn)
                MarkChildrenDone(parent.Get());
        }
    } else if (state == kFailed || state == kCancelled) {
        // A failure or cancel climbs to the root.
        if (parent.Get() && GetState(parent.Get()) != state) {
            SetState(parent.Get(), state);
            FinishNode(parent.Get());
        }
    } else {
        return;
    }
    QanZSemaphoreX::ScopedExLock guard(&node->m_NodeLock, QANZ_HERE);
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
    QanZSemaphoreX::ScopedExLock guard(&sort->m_SortLock, QANZ_HERE);
    QanZListElement* e = sort->m_Pending.m_Top.m_Prev;
    while (e != &sort->m_Pending.m_Top) {
        QanZListElement* prev = e->m_Prev;
        auto* element = static_cast<NodeElement*>(e);
        Node* node = element->m_Data.Get();
        if (node && TryClaim(node)) {
            out = element->m_Data;
            return true;
        }
        if (!node || IsFinal(GetState(node))) {
            sort->m_Pending.Remove(e);
            delete element;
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
            QanZSemaphoreX::ScopedExLock guard(&sort->m_SortLock, QANZ_HERE);
            if (!sort->m_Closing)
                sort->StartJob("QanZSort:ThreadProcess4Sort()");
        }
    }
    QanZSemaphoreX::ScopedExLock guard(&sort->m_SortLock, QANZ_HERE);
    sort->PruneJobs();
    return result;
}

template <class T, class L>
void QanZSort<T, L>::CancelPending()
{
    while (QanZListElement* e = m_Pending.RemoveTop()) {
        auto* element = static_cast<NodeElement*>(e);
        if (Node* node = element->m_Data.Get()) {
            if (!IsFinal(GetState(node))) {
                SetState(node, kCancelled);
                FinishNode(node);
            }
        }
        delete element;
    }
}

template <class T, class L>
int16_t QanZSort<T, L>::MergeSort(T* array, int32_t count, int32_t minimumBlock, int32_t maximumJobs,
                                  QanZProgress* progress)
{
    m_MinimumBlock = minimumBlock < 1 ? 1 : minimumBlock;
    m_MaximumJobs = maximumJobs;
    m_Progress = progress;
    if (!m_CompareFunc || count < 0 || (count > 0 && !array))
        return -1;

    NodeHolder root;
    root.Set(new (std::nothrow) Node(array, count, nullptr), sizeof(Node));
    if (!root.Get() || !root->m_DoneEvent.Get())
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
                    // never finish by itself.
                    bool abort;
                    {
                        QanZSemaphoreX::ScopedExLock guard(&m_SortLock, QANZ_HERE);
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

    // Close: no job may start any more; withdraw the waiting ones and wait for the
    // rest, so that no job touches this object after the return.
    QanZListTemplate<JobHolder> kept;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_SortLock, QANZ_HERE);
        m_Closing = true;
        QanZObjContainer<QanZThreadService> service(ServiceHolder());
        while (QanZListElement* e = m_Jobs.RemoveBottom()) {
            auto* element = static_cast<JobElement*>(e);
            if (!service.Get() || service->DelJob(element->m_Data) != 0)
                kept.InsBottom(element);
            else
                delete element;
        }
    }
    for (QanZListElement* e = kept.m_Top.m_Next; e != &kept.m_Top; e = e->m_Next) {
        if (QanZThreadServiceJob* job = static_cast<JobElement*>(e)->m_Data.Get())
            job->Wait(-1);
    }
    kept.DelAll();

    // A node that failed or was cancelled on a worker shows in the root's state.
    const int32_t rootState = GetState(root.Get());
    CancelPending();
    root.Set(nullptr, 0);

    if (result == 0 && rootState != kSorted && rootState != kMerged)
        result = rootState == kCancelled ? 1 : -1;
    return result;
}
