#include "qanbasiclibs/qanz/formats/QanZFileReadAnalizerDataBase.h"

#include <new>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

QanZFileReadAnalizerDataBase::Element::Element(const char* key)
{
    m_Name = key ? key : "";
}

QanZFileReadAnalizerDataBase::Element::Element(const Element& other) : QanZListElement()
{
    m_Name = other.m_Name;
    m_Analizer = other.m_Analizer;
}

int16_t QanZFileReadAnalizerDataBase::Element::GetAnalizer(QanZObjContainer<QanZFileReadAnalizer>* out,
                                                           int32_t blockSize)
{
    if (!out)
        return -1;
    if (!m_Analizer.Get()) {
        auto* analyser = new (std::nothrow) QanZFileReadAnalizer(blockSize);
        if (analyser)
            m_Analizer.Set(analyser, sizeof(QanZFileReadAnalizer));
    }
    if (!m_Analizer.Get())
        return -1;
    *out = m_Analizer;
    return 0;
}

int16_t QanZFileReadAnalizerDataBase::Element::Dump(QanZStringEx2* text)
{
    if (!text || !m_Analizer.Get())
        return -1;
    QanZStringEx2 report;
    int16_t result;
    {
        QanZObjContainerLock lock = m_Analizer.GetLockedObj(false);
        const auto* analyser = lock.Get<QanZFileReadAnalizer>();
        if (!analyser)
            return -1;
        result = analyser->Dump(&report);
    }
    if (result == 0) {
        text->Format("CameraName=%s\n", static_cast<const char*>(m_Name));
        *text += report;
    }
    return result;
}

QanZFileReadAnalizerDataBase::QanZFileReadAnalizerDataBase() = default;

QanZFileReadAnalizerDataBase::~QanZFileReadAnalizerDataBase()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    m_List.DelAll();
}

QanZFileReadAnalizerDataBase& QanZFileReadAnalizerDataBase::Global()
{
    static QanZFileReadAnalizerDataBase database;
    return database;
}

int16_t QanZFileReadAnalizerDataBase::GetAnalizer(const char* key, QanZObjContainer<QanZFileReadAnalizer>* out,
                                                  int32_t blockSize)
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    if (!out)
        return -1;
    const std::string_view name(key ? key : "");
    Element* element = nullptr;
    const int32_t found = m_List.Find(name);
    if (found >= 0) {
        element = static_cast<Element*>(m_List.GetAt(found));
    } else {
        element = new (std::nothrow) Element(key);
        if (!element)
            return -1;
        if (m_List.Insert(element) != 0) {
            delete element;
            return -1;
        }
    }
    return element ? element->GetAnalizer(out, blockSize) : -1;
}

int16_t QanZFileReadAnalizerDataBase::AttachStorage(QanZStorage* storage, const char* key, int32_t blockSize)
{
    if (!storage)
        return -1;
    QanZObjContainer<QanZFileReadAnalizer> analyser;
    const int16_t result = Global().GetAnalizer(key ? key : "Default", &analyser, blockSize);
    if (result != 0)
        return result;
    storage->SetAnalyzeMode(1);
    storage->SetAnalyzer(analyser);
    return 0;
}

int16_t QanZFileReadAnalizerDataBase::Dump(QanZStringEx2* text)
{
    if (!text)
        return -1;
    *text = "";
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    int16_t appended = 0;
    for (int32_t i = 0; i < m_List.GetCount(); ++i) {
        auto* element = static_cast<Element*>(m_List.GetAt(i));
        QanZStringEx2 work;
        if (element && element->Dump(&work) == 0) {
            *text += work;
            ++appended;
        }
    }
    return appended;
}

int16_t QanZFileReadAnalizerDataBase::DumpGlobal(QanZStringEx2* text)
{
    return Global().Dump(text);
}
