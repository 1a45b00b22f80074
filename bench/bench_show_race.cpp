// Showing races: the whole analysis (forms, statistics, points, popularity, marks) plus the race
// card's cells, sort table and bets, as the grid and the exports use it.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/session/race_session.h"

namespace {

// Every race of a 36-race day in turn.
void BM_ShowRaceDay36(benchmark::State& state) {
    lunavel::RaceSession session(lunavel::bench::BigDayFolder());
    if (!session.LoadRaceDay()) {
        state.SkipWithError("no day");
        return;
    }
    int marked = 0;
    for (auto _ : state) {
        marked = 0;
        for (int r = 0; r < session.Day.RaceCount; ++r) {
            session.ShowRace(r);
            if (session.Shown().HasMarks()) ++marked;
        }
    }
    state.counters["races"] = session.Day.RaceCount;
    state.counters["marked_races"] = marked;
}
BENCHMARK(BM_ShowRaceDay36)->Unit(benchmark::kMillisecond);

// One race of 18 runners (東京11R of the sample day).
void BM_ShowRace18(benchmark::State& state) {
    lunavel::RaceSession session(lunavel::bench::BigDayFolder());
    if (!session.LoadRaceDay()) {
        state.SkipWithError("no day");
        return;
    }
    for (auto _ : state)
        session.ShowRace(10);
    state.counters["runners"] = static_cast<double>(session.Shown().RunnerForms.size());
}
BENCHMARK(BM_ShowRace18)->Unit(benchmark::kMicrosecond);

}  // namespace
