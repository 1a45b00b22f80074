// The results database and the backtest over a library of 1,000 generated race days.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"

namespace {

namespace fs = std::filesystem;

// The number of days the shared season library is expected to hold; the checks below compare
// results against it.
constexpr int kDays = lunavel::bench::kSeasonDays;

const fs::path& LibraryData() {
    // The library is fetched once per process and kept in a function-local static, so every
    // benchmark here works on the same folder.
    static const fs::path data = [] {
        const fs::path library = lunavel::bench::SeasonLibrary("library");
        return library;
    }();
    return data;
}

std::uintmax_t FolderBytes(const fs::path& folder) {
    // Sums the sizes of regular files at any depth; directories and other entries add nothing.
    std::uintmax_t bytes = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) bytes += e.file_size();
    return bytes;
}

// The database made from nothing for the whole library; its size against the library's.
void BM_ResultsFromNothing1000(benchmark::State& state) {
    const fs::path& data = LibraryData();
    lunavel::ResultsUpdate update;
    for (auto _ : state) {
        // Deleting the database outside the timed part makes every timed UpdateResults start from
        // nothing.
        state.PauseTiming();
        fs::remove(lunavel::ResultsDatabasePath(data));
        state.ResumeTiming();
        update = lunavel::UpdateResults(data);
    }
    // Only the last iteration's update is checked, and it must have taken in all kDays days.
    if (update.added != kDays) state.SkipWithError("not every day was taken in");
    const double db = static_cast<double>(fs::file_size(lunavel::ResultsDatabasePath(data)));
    const double library = static_cast<double>(FolderBytes(lunavel::LibraryFolder(data)));
    state.counters["days"] = update.added;
    state.counters["dbMiB"] = db / (1 << 20);
    state.counters["libraryMiB"] = library / (1 << 20);
    // The database size as a percentage of the library's files. For example, a 5 MiB database
    // against a 100 MiB library gives 5.
    state.counters["sizePct"] = 100.0 * db / library;
}
// A single iteration, since one run builds the database for the whole library.
BENCHMARK(BM_ResultsFromNothing1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The newest day stored again and the database brought up to date.
template <bool GenericUpdate>
void BM_ResultsOneNewDay(benchmark::State& state) {
    const fs::path& data = LibraryData();
    // Brought up to date first, so that the timed update finds only the one day that is stored
    // again.
    lunavel::UpdateResults(data);
    const std::vector<lunavel::StoredDay> days = lunavel::ListDays(data);
    // days.front() is taken as the newest day.
    const std::string newest = days.front().key;
    // A copy of that day's library entry is kept outside the library, because every iteration
    // forgets the day and stores it again from this copy.
    const fs::path keep = lunavel::bench::SeasonCacheFolder() / "newest";
    fs::remove_all(keep);
    fs::copy(lunavel::LibraryFolder(data) / newest, keep);
    lunavel::ResultsUpdate update;
    std::string problem;
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed: the day and its results are forgotten and then restored from the copy, leaving
        // exactly one day for the timed update to take in.
        lunavel::ForgetDayAndResults(data, newest);
        const lunavel::ChangeHold hold(data);  // the entry is prepared and installed in one hold
        lunavel::RaceDay day;
        const lunavel::RaceDayFiles files = lunavel::RaceDayFiles::In(keep);
        day.LoadRaceDay(files);
        lunavel::PrepareDay(data, files, day).Install();
        state.ResumeTiming();
        // GenericUpdate is a template parameter, so each instantiation effectively runs only one
        // of the two update paths.
        if (GenericUpdate) {
            update = lunavel::UpdateResults(data);
        } else {
            problem = lunavel::UpdateResultsAfterStore(data, newest);
        }
    }
    // The generic path must report exactly one day added, while the direct path signals a problem
    // with a non-empty string.
    if (GenericUpdate ? update.added != 1 : !problem.empty()) state.SkipWithError("the day was not taken in");
}
// As the import does it: the day it stored, taken in.
BENCHMARK(BM_ResultsOneNewDay<false>)->Name("BM_ResultsOneNewDay")->Unit(benchmark::kMillisecond);
// Found by UpdateResults, which first lists the library to see what changed.
BENCHMARK(BM_ResultsOneNewDay<true>)->Name("BM_ResultsOneNewDayFound")->Unit(benchmark::kMillisecond);

void BM_BacktestByMark1000(benchmark::State& state) {
    const fs::path& data = LibraryData();
    lunavel::UpdateResults(data);
    lunavel::BacktestResult result;
    for (auto _ : state) {
        // An empty query is passed, and the check below expects it to produce four groups.
        result = lunavel::RunBacktest(data, {});
        benchmark::DoNotOptimize(result.groups.data());
    }
    if (result.groups.size() != 4) state.SkipWithError("not four marks");
    // The counter is the fourth group's winRuns, or 0 when there are no groups at all.
    state.counters["runs"] = result.groups.empty() ? 0 : result.groups[3].winRuns;
}
BENCHMARK(BM_BacktestByMark1000)->Unit(benchmark::kMillisecond);

}  // namespace
