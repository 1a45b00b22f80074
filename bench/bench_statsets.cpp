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

constexpr int kDays = 1000;

// The season of bench_results (tools/make_season.py 5 1000, two courses of six races a day), made
// once and kept under the temporary folder; this benchmark imports it into a library of its own
// ("statsets-library"), so the two never change each other's data folder while they run.
fs::path CacheFolder() {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : lunavel::ReadFileBytes(LUNAVEL_SEASON_TOOL)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return fs::temp_directory_path() / ("lunavel-bench-season-" + std::to_string(h % 1000000007ULL));
}

const fs::path& LibraryData() {
    static const fs::path data = [] {
        const fs::path cache = CacheFolder();
        const fs::path archives = cache / "archives";
        if (!fs::exists(archives / "truth.json")) {
            const std::string command = "python3 '" + std::string(LUNAVEL_SEASON_TOOL) + "' 5 " +
                                        std::to_string(kDays) + " '" + archives.string() +
                                        "' --courses 2 --races-per-course 6 >&2";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "the season generator failed\n");
                std::abort();
            }
        }
        const fs::path library = cache / "statsets-library";
        if (!fs::exists(library / ".complete")) {
            fs::remove_all(library);
            std::vector<fs::path> days;
            for (const fs::directory_entry& e : fs::directory_iterator(archives))
                if (e.path().filename().string().starts_with("hb")) days.push_back(e.path());
            std::sort(days.begin(), days.end());
            for (const fs::path& archive : days) {
                lunavel::RaceDay day;
                if (!lunavel::ImportArchive(archive, library, day).loaded) {
                    std::fprintf(stderr, "import of %s failed\n", archive.c_str());
                    std::abort();
                }
            }
            lunavel::WriteFileAtomic(library / ".complete", "");
        }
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
        summary = lunavel::BuildStatsSet(data, "bench", {}, true);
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
            lunavel::RunBacktestWithStats(data, {}, {lunavel::StatsSource::Kind::Built, "bench"}, skipped);
        if (!skipped.empty()) state.SkipWithError("days left out");
    }
    if (result.groups.empty()) state.SkipWithError("no groups");
    fs::remove_all(lunavel::StatsSetsFolder(data) / "bench");
}
BENCHMARK(BM_BacktestWithSet1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
