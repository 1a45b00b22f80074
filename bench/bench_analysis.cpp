// The whole analysis of a race day: forms, statistics, points, popularity and marks of every race.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/analysis/race_analysis.h"
#include "core/data/race_day.h"

namespace {

// The day is loaded once, before the timed loop, so only the analysis of its races is measured. A
// folder that does not load skips the benchmark.
void BM_AnalyzeDay36(benchmark::State& state) {
    const auto& folder = lunavel::bench::BigDayFolder();
    lunavel::RaceDay day;
    if (!day.LoadRaceDay(folder)) {
        state.SkipWithError("no day");
        return;
    }
    const auto statsFolders = lunavel::StatisticsFolders(folder);
    int marked = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counter reports the marked races of one day, not a running
        // total.
        marked = 0;
        for (int r = 0; r < day.RaceCount; ++r) {
            day.SelectRace(r);
            const lunavel::RaceAnalysis analysis = lunavel::AnalyzeRace(day, r, statsFolders);
            // A race counts as marked when the first entry of MarkedHorses is non-zero.
            if (analysis.MarkedHorses[0] != 0) ++marked;
            benchmark::DoNotOptimize(analysis.MarkedHorses.data());
        }
    }
    state.counters["races"] = day.RaceCount;
    state.counters["marked_races"] = marked;
}
BENCHMARK(BM_AnalyzeDay36)->Unit(benchmark::kMillisecond);

}  // namespace
