// Loading and importing race days.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <archive.h>
#include <archive_entry.h>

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

// The floor of the import: libarchive decoding the sample pair (the race-day archive and its odds
// companion) into memory, every entry's data read into a buffer and nothing else done with it.
void BM_DecodeSampleArchives(benchmark::State& state) {
    const fs::path folder = lunavel::bench::SampleFolder();
    std::string data;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const char* name : {"hb090607.lzh", "j090607.lzh"}) {
            struct archive* a = archive_read_new();
            archive_read_support_format_lha(a);
            if (archive_read_open_filename(a, (folder / name).c_str(), 10240) != ARCHIVE_OK) {
                state.SkipWithError("cannot open the archive");
                archive_read_free(a);
                return;
            }
            struct archive_entry* entry = nullptr;
            while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
                data.clear();
                char buffer[65536];
                la_ssize_t n = 0;
                while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                    data.append(buffer, static_cast<std::size_t>(n));
                bytes += data.size();
                benchmark::DoNotOptimize(data.data());
            }
            archive_read_free(a);
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DecodeSampleArchives)->Unit(benchmark::kMillisecond);

}  // namespace
