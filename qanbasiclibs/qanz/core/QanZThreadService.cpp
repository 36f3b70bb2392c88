#include "qanbasiclibs/qanz/core/QanZThreadService.h"

#include "qanbasiclibs/qanz/core/QanZDebug.h"

QanZObjContainer<QanZThreadService> QanZThreadService::s_spService;

// Each entry point holds its own reference for the call, so that the service cannot
// go while the engine empties the holder at the same time.
int16_t QanZThreadService::AddToService(JobHolder* out, QanZThreadServiceJobFunc func, void* data, int32_t param,
                                        int32_t kind, int32_t priority, int64_t period)
{
    QanZObjContainer<QanZThreadService> service(s_spService);
    if (!service.Get())
        return -1;
    return service->AddJobFunc(out, func, data, param, kind, priority, period);
}

int16_t QanZThreadService::InsJob(JobHolder* out, QanZThreadServiceJobFunc func, void* data, int32_t param,
                                  int32_t kind, int32_t priority, int64_t period)
{
    if (!s_spService.Get())
        return -1;
    if (data) {
        static const char kText[] = "QanZThreadService::InsJob() : この関数の使用は推薦されません。"
                                    "代わりに InsJobT() を使用してください。(2012/02/05)";
        QanZDebug::Assert(0, __FILE__, __LINE__, kText, true, 0, nullptr, "QanZThreadService::InsJob");
    }
    return AddToService(out, func, data, param, kind, priority, period);
}

int16_t QanZThreadService::InsJobObj(JobHolder job, int32_t kind, int32_t priority, int64_t period)
{
    QanZObjContainer<QanZThreadService> service(s_spService);
    if (!service.Get())
        return -1;
    return service->AddJob(job, kind, priority, period);
}

int16_t QanZThreadService::DelJobObj(JobHolder job)
{
    QanZObjContainer<QanZThreadService> service(s_spService);
    if (!service.Get())
        return -1;
    return service->DelJob(job);
}
