#pragma once
// Self-tests of the thread service, printing to the standard output: a private
// service under load with cancellation, the latency of short sleeps on workers,
// empty jobs, and TestSemaphoreX, which checks through the process-wide service
// that the engine lock keeps a shared sum right when many jobs run at once.
//
// Each answers 0 when everything went as the test expects, else -1.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"

// 128 jobs on a private service; the waiting even jobs from 66 on are withdrawn
// once job 65 has finished.
int16_t QanYTestThreadPool();

// Four jobs on a private service, each sleeping 1 ms again and again and
// printing the mean sleep once per window. reports: windows per job before it
// returns; 0 never returns (the test then runs until the process ends).
int16_t QanYTestThreadPoolSleep(int32_t reports = 10, int32_t windowMicroseconds = 1000000);

// Eight jobs that return at once.
int16_t QanYTestThreadPoolEmpty();

// Two series of jobs on the process-wide service, the first taking the lock by
// spinning on its word, the second as an ordinary lock; each job returns its
// number and adds it to a shared sum under the lock. The job functions may be
// replaced (null: the built-in ones) to see a broken job reported.
int16_t TestSemaphoreX(int32_t jobs = 100, QanZThreadServiceJobFunc spinJob = nullptr,
                       QanZThreadServiceJobFunc lockJob = nullptr);

// The built-in jobs of TestSemaphoreX; data is the shared 64-bit sum.
int16_t TestFuncSemaphoreXSpin(void* data, int32_t jobNumber);
int16_t TestFuncSemaphoreX(void* data, int32_t jobNumber);
