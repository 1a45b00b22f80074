// Statistics sets built from the results database of a library of 1,000 generated race days.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "core/statsets/stats_sets.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDays = lunavel::bench::kSeasonDays;

const fs::path& LibraryData() {
    static const fs::path data = [] {
        const fs::path library = lunavel::bench::SeasonLibrary("statsets-library");
        lunavel::UpdateResults(library);
        return library;
    }();
    return data;
}

// A set built from every day of the database, written aside and put in place of the last one.
void BM_StatsSetFrom1000Days(benchmark::State& state) {
    const fs::path& data = LibraryData();
    lunavel::StatsSetSummary summary;
    for (auto _ : state)
        summary = lunavel::BuildStatsSet(data, "bench", {}, true).value();
    // The last days' results are told by no later day (996 of the 1,000 have a known one).
    if (summary.days < kDays * 99 / 100) state.SkipWithError("days missing from the set");
    state.counters["days"] = summary.days;
    state.counters["runs"] = summary.runs;
    state.counters["files"] = summary.files;
    state.counters["cells30"] = summary.cells30;
    fs::remove_all(lunavel::StatsSetsFolder(data) / "bench");
}
BENCHMARK(BM_StatsSetFrom1000Days)->Unit(benchmark::kMillisecond);

// The backtest by mark with a built set: every stored day analysed again with it.
void BM_BacktestWithSet1000(benchmark::State& state) {
    const fs::path& data = LibraryData();
    lunavel::BuildStatsSet(data, "bench", {}, true);
    lunavel::BacktestResult result;
    for (auto _ : state) {
        std::vector<std::string> skipped;
        result =
            lunavel::RunBacktestWithStats(data, {}, {lunavel::StatsSource::Kind::Built, "bench"}, skipped)
                .value();
        if (!skipped.empty()) state.SkipWithError("days left out");
    }
    if (result.groups.empty()) state.SkipWithError("no groups");
    fs::remove_all(lunavel::StatsSetsFolder(data) / "bench");
}
BENCHMARK(BM_BacktestWithSet1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
