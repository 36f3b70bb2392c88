#include "qanbasiclibs/qanz/math/QanZObject.h"

#include <atomic>

namespace {

std::atomic<QanZObjectCreator*> s_Creator{nullptr};

} // namespace

QanZObjectCreator* QanZObject::SetCreator(QanZObjectCreator* creator)
{
    return s_Creator.exchange(creator);
}

QanZObject* QanZObject::Create(uint32_t classTag)
{
    QanZObjectCreator* creator = s_Creator.load();
    return creator ? creator->CreateObject(classTag) : nullptr;
}
