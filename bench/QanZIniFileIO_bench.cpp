// INI documents: reading and writing a settings text, and key lookups in plain
// and hash-ordered sections.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "tests/support/TextStorage.h"

namespace {

using teststorage::TextStorage;

// sections sections of keys entries each, the shape of a develop-parameter file.
std::string MakeText(int sections, int keys)
{
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < keys; ++k)
            text += "Key" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + ",0.5,TRUE\r\n";
    }
    return text;
}

void BM_Read(benchmark::State& state)
{
    TextStorage storage;
    storage.m_Text = MakeText(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        storage.Seek(0, 1);
        QanZIniFileIO doc;
        benchmark::DoNotOptimize(doc.Read(&storage));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(storage.m_Text.size()));
}
BENCHMARK(BM_Read)->Args({20, 20})->Args({4, 300});

void BM_ReadOrdered(benchmark::State& state)
{
    TextStorage storage;
    storage.m_Text = MakeText(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        storage.Seek(0, 1);
        QanZIniFileIO doc;
        benchmark::DoNotOptimize(doc.ReadOrdered(&storage));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(storage.m_Text.size()));
}
BENCHMARK(BM_ReadOrdered)->Args({20, 20})->Args({4, 300});

void BM_Write(benchmark::State& state)
{
    TextStorage source;
    source.m_Text = MakeText(20, 20);
    QanZIniFileIO doc;
    doc.Read(&source);
    for (auto _ : state) {
        TextStorage storage;
        benchmark::DoNotOptimize(doc.Write(&storage, false));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.m_Text.size()));
}
BENCHMARK(BM_Write);

// Every key of a 300-key section looked up once: plain walk against bisection.
void BM_FindKey(benchmark::State& state)
{
    TextStorage storage;
    storage.m_Text = MakeText(1, 300);
    QanZIniFileIO doc;
    if (state.range(0))
        doc.ReadOrdered(&storage);
    else
        doc.Read(&storage);
    QanZIniFileIOSection* section = doc.GetSectionAt(0);
    std::string keys[300];
    for (int k = 0; k < 300; ++k)
        keys[k] = "Key" + std::to_string(k);
    QanZString value;
    for (auto _ : state) {
        for (const std::string& key : keys)
            benchmark::DoNotOptimize(section->FindKey(key.c_str(), &value, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_FindKey)->Arg(0)->Arg(1);

} // namespace
