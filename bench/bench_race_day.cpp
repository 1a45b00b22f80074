// Loading and importing race days.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench_support.h"
#include "core/data/race_day.h"
#include "core/import/import_archive.h"

namespace {

namespace fs = std::filesystem;
using lunavel::RaceDay;

void BM_LoadRaceDay36(benchmark::State& state) {
    const fs::path& folder = lunavel::bench::BigDayFolder();
    RaceDay day;
    for (auto _ : state) {
        const bool loaded = day.LoadRaceDay(folder);
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["races"] = day.RaceCount;
    state.counters["runners"] = day.FirstRunnerOf(day.RaceCount);
}
BENCHMARK(BM_LoadRaceDay36)->Unit(benchmark::kMillisecond);

// The physical floor of the loader: the same day's record files read into memory from the page cache.
void BM_ReadDayFiles36(benchmark::State& state) {
    const fs::path& folder = lunavel::bench::BigDayFolder();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"}) {
            std::ifstream in(folder / name, std::ios::binary | std::ios::ate);
            std::string content(static_cast<std::size_t>(in.tellg()), '\0');
            in.seekg(0);
            in.read(content.data(), static_cast<std::streamsize>(content.size()));
            bytes += content.size();
            benchmark::DoNotOptimize(content.data());
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadDayFiles36)->Unit(benchmark::kMillisecond);

// Arg 0: the md2 pair, 1: the md3 pair (with the conversion).
void BM_ImportSampleArchives(benchmark::State& state) {
    const char* name = state.range(0) == 0 ? "hb090607.lzh" : "md3_hb090607.lzh";
    const fs::path archive = lunavel::bench::SampleFolder() / name;
    const fs::path target = lunavel::bench::MakeTempFolder("import");
    RaceDay day;
    for (auto _ : state) {
        if (!lunavel::ImportArchive(archive, target, day).loaded) state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_ImportSampleArchives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
