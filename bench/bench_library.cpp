// The day library: listing and opening in a library of 1,000 stored days.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/library/day_library.h"

namespace {

namespace fs = std::filesystem;
using lunavel::RaceDay;

constexpr int kDays = 1000;

// A data folder whose library holds 1,000 days: the sample day stored under 1,000 dates, one a day
// back from 2009/06/07. Each day has its own header file; the larger files are shared as links, as
// the library shares them with the current day.
const fs::path& LibraryData() {
    static const fs::path data = [] {
        const fs::path folder = lunavel::bench::MakeTempFolder("library");
        const fs::path source = folder / "source";
        fs::create_directories(source);
        RaceDay day;
        if (!lunavel::ImportArchive(lunavel::bench::SampleFolder() / "hb090607.lzh", source, day).loaded) {
            std::fprintf(stderr, "sample import failed\n");
            std::abort();
        }
        fs::remove_all(lunavel::LibraryFolder(source));
        const std::vector<std::string> den1 =
            lunavel::SplitLines(lunavel::ReadFileBytes(source / "mol_den1.md2"));
        const std::chrono::sys_days first = std::chrono::year{2009} / std::chrono::June / 7;
        for (int i = 0; i < kDays; ++i) {
            const std::chrono::year_month_day date{first - std::chrono::days{i}};
            char text[16];
            std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
            std::vector<std::string> lines = den1;
            for (std::string& line : lines)
                line.replace(12, 8, text);  // the date inside the race key
            lunavel::WriteFileAtomic(source / "mol_den1.md2", lunavel::JoinCrLf(lines));
            RaceDay stored;
            const lunavel::RaceDayFiles files = lunavel::RaceDayFiles::In(source);
            stored.LoadRaceDay(files);
            // An entry is prepared and installed under one hold, as the import does.
            const lunavel::ChangeHold hold(folder);
            lunavel::PrepareDay(folder, files, stored).Install();
        }
        // The current day of the data folder is the newest.
        for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"})
            fs::copy_file(source / name, folder / name, fs::copy_options::overwrite_existing);
        return folder;
    }();
    return data;
}

void BM_ListDays1000(benchmark::State& state) {
    const fs::path& data = LibraryData();
    std::size_t count = 0;
    for (auto _ : state) {
        const std::vector<lunavel::StoredDay> days = lunavel::ListDays(data);
        count = days.size();
        benchmark::DoNotOptimize(days.data());
    }
    if (count != kDays) state.SkipWithError("the library does not hold 1,000 days");
    state.counters["days"] = static_cast<double>(count);
}
BENCHMARK(BM_ListDays1000)->Unit(benchmark::kMillisecond);

// Opens a different stored day each time, as the window's open button does.
void BM_OpenDay(benchmark::State& state) {
    const fs::path& data = LibraryData();
    const std::vector<lunavel::StoredDay> days = lunavel::ListDays(data);
    RaceDay day;
    std::size_t i = 0;
    for (auto _ : state) {
        lunavel::OpenDay(data, days[i++ % days.size()].key, day);
        benchmark::DoNotOptimize(day.RaceCount);
    }
}
BENCHMARK(BM_OpenDay)->Unit(benchmark::kMillisecond);

}  // namespace
