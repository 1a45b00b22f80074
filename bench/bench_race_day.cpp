// Loading and importing race days.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data/import.h"
#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/text/cp932.h"

namespace {

namespace fs = std::filesystem;
using lunavel::RaceDay;

fs::path MakeTempFolder(const char* name) {
    fs::path folder = fs::temp_directory_path() / (std::string("lunavel-bench-") + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// 36 races of about 500 runners: the sample day's 24 races, then its first 12 again.
const fs::path& BigDayFolder() {
    static const fs::path folder = [] {
        const fs::path sample = MakeTempFolder("sample");
        RaceDay day;
        const auto result = lunavel::ImportArchive(fs::path(LUNAVEL_SAMPLE_DIR) / "hb090607.lzh", sample, day);
        if (!result.loaded) std::abort();
        std::vector<std::string> den1, den2, uma, ods;
        for (int pass = 0; pass < 2; ++pass) {
            const int races = pass == 0 ? day.RaceCount : 12;
            for (int r = 0; r < races; ++r) {
                const auto idx = static_cast<std::size_t>(r);
                den1.push_back(day.Den1Line[idx]);
                ods.push_back(day.OdsLine[idx]);
                const int first = day.FirstRunnerOf(r);
                for (int n = first; n < first + day.RunnerCountOf(r); ++n) {
                    den2.push_back(day.Den2Line[static_cast<std::size_t>(n)]);
                    uma.push_back(day.UmaLine[static_cast<std::size_t>(n)]);
                }
            }
        }
        const fs::path big = MakeTempFolder("day36");
        lunavel::WriteFileAtomic(big / "mol_den1.md2", lunavel::JoinCrLf(den1));
        lunavel::WriteFileAtomic(big / "mol_den2.md2", lunavel::JoinCrLf(den2));
        lunavel::WriteFileAtomic(big / "mol_uma.md2", lunavel::JoinCrLf(uma));
        lunavel::WriteFileAtomic(big / "mol_ods.md2", lunavel::JoinCrLf(ods));
        return big;
    }();
    return folder;
}

void BM_LoadRaceDay36(benchmark::State& state) {
    const fs::path& folder = BigDayFolder();
    RaceDay day;
    for (auto _ : state) {
        const bool loaded = day.LoadRaceDay(folder);
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["races"] = day.RaceCount;
    state.counters["runners"] = day.FirstRunnerOf(day.RaceCount);
}
BENCHMARK(BM_LoadRaceDay36)->Unit(benchmark::kMillisecond);

void BM_ImportSampleArchives(benchmark::State& state) {
    const char* name = state.range(0) == 0 ? "hb090607.lzh" : "md3_hb090607.lzh";
    const fs::path archive = fs::path(LUNAVEL_SAMPLE_DIR) / name;
    const fs::path target = MakeTempFolder("import");
    RaceDay day;
    for (auto _ : state) {
        const auto result = lunavel::ImportArchive(archive, target, day);
        if (!result.loaded) state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_ImportSampleArchives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    lunavel::EnsureUtf8Locale();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
