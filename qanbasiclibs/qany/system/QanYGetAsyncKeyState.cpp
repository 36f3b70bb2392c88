#include "qanbasiclibs/qany/system/QanYGetAsyncKeyState.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/KeyState.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

// Registry of live watchers and the lock over it and over every table.
struct Registry {
    QanZSemaphoreX lock;
    std::vector<QanYGetAsyncKeyState*> watchers;
};

Registry& Watchers()
{
    static Registry* r = new Registry;
    return *r;
}

} // namespace

QanYGetAsyncKeyState::QanYGetAsyncKeyState()
{
    m_Table = new (std::nothrow) uint8_t[256]();
    Registry& r = Watchers();
    QanZSemaphoreX::ScopedExLock guard(&r.lock, QANZ_HERE);
    r.watchers.push_back(this);
}

QanYGetAsyncKeyState::~QanYGetAsyncKeyState()
{
    {
        Registry& r = Watchers();
        QanZSemaphoreX::ScopedExLock guard(&r.lock, QANZ_HERE);
        auto it = std::find(r.watchers.begin(), r.watchers.end(), this);
        if (it != r.watchers.end())
            r.watchers.erase(it);
    }
    delete[] m_Table;
}

uint16_t QanYGetAsyncKeyState::GetKeyState(int key)
{
    if (key < 0 || key > 255)
        return 0;
    const uint16_t state = platform::asyncKeyState(key);
    uint16_t own = 0;
    Registry& r = Watchers();
    QanZSemaphoreX::ScopedExLock guard(&r.lock, QANZ_HERE);
    if (m_Table) {
        own = m_Table[key];
        m_Table[key] = 0;
    }
    if (state & 1) {
        for (QanYGetAsyncKeyState* w : r.watchers) {
            if (w != this && w->m_Table)
                w->m_Table[key] |= 1;
        }
    }
    return static_cast<uint16_t>(state | own);
}
