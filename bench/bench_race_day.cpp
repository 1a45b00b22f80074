// Loading and importing race days.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <lha_reader.h>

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
        // The same RaceDay is reloaded on every iteration, so the timing includes replacing an
        // already loaded day. DoNotOptimize keeps the call from being dropped.
        const bool loaded = day.LoadRaceDay(folder);
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["races"] = day.RaceCount;
    // FirstRunnerOf is asked for the index one past the last race, and its value is reported as
    // the runners counter.
    state.counters["runners"] = day.FirstRunnerOf(day.RaceCount);
}
BENCHMARK(BM_LoadRaceDay36)->Unit(benchmark::kMillisecond);

// The physical floor of the loader: the same day's record files read into memory from the page cache.
void BM_ReadDayFiles36(benchmark::State& state) {
    const fs::path& folder = lunavel::bench::BigDayFolder();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counter holds the size of the four files of one day.
        bytes = 0;
        for (const char* name : {"mol_den1.md2", "mol_den2.md2", "mol_uma.md2", "mol_ods.md2"}) {
            // Opening at the end (ios::ate) lets tellg give the file's size. The string is then
            // sized once and filled by a single read after seeking back to the start.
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
    // range(0) picks the archive: 0 is the md2 pair, and any other value is the md3 pair.
    const char* name = state.range(0) == 0 ? "hb090607.lzh" : "md3_hb090607.lzh";
    const fs::path archive = lunavel::bench::SampleFolder() / name;
    // One target folder serves every iteration, so each import after the first writes over the
    // previous import's files.
    const fs::path target = lunavel::bench::MakeTempFolder("import");
    RaceDay day;
    for (auto _ : state) {
        if (!lunavel::ImportArchive(archive, target, day).loaded) state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_ImportSampleArchives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of the import: liblhasa decoding the sample pair (the race-day archive and its odds
// companion) into memory, every entry's data read into a buffer and nothing else done with it.
void BM_DecodeSampleArchives(benchmark::State& state) {
    const fs::path folder = lunavel::bench::SampleFolder();
    std::string data;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const char* name : {"hb090607.lzh", "j090607.lzh"}) {
            std::FILE* file = std::fopen((folder / name).c_str(), "rb");
            // Each step runs only if the previous one succeeded. A failure leaves every later
            // pointer null, so the single check of reader catches all three failures.
            LHAInputStream* stream = file != nullptr ? lha_input_stream_from_FILE(file) : nullptr;
            LHAReader* reader = stream != nullptr ? lha_reader_new(stream) : nullptr;
            if (reader == nullptr) {
                state.SkipWithError("cannot open the archive");
                // Only what was actually created is released, stream before file, and the
                // benchmark then stops.
                if (stream != nullptr) lha_input_stream_free(stream);
                if (file != nullptr) std::fclose(file);
                return;
            }
            while (lha_reader_next_file(reader) != nullptr) {
                // data is emptied for each entry, while bytes accumulates the decoded size of
                // every entry of both archives.
                data.clear();
                char buffer[65536];
                std::size_t n = 0;
                // The inner loop ends when lha_reader_read returns 0, at the end of the entry.
                while ((n = lha_reader_read(reader, buffer, sizeof buffer)) > 0)
                    data.append(buffer, n);
                bytes += data.size();
                benchmark::DoNotOptimize(data.data());
            }
            // Released in the reverse order of creation: reader, then stream, then the FILE.
            lha_reader_free(reader);
            lha_input_stream_free(stream);
            std::fclose(file);
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DecodeSampleArchives)->Unit(benchmark::kMillisecond);

}  // namespace
