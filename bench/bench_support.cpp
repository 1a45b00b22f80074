/*
 * Builds the benchmarks' input folders under the system temporary folder and keeps them across
 * calls. BigDayFolder imports the bundled sample archive once and writes a longer day as four
 * record files. SeasonLibrary runs the season generator into a cache folder named by
 * SeasonCacheFolder's hash, then imports each generated archive into a named library. Both abort
 * the process when a step fails, since no benchmark can run without its data. The function-local
 * statics make each folder's build run once per process.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/data/race_day.h"
#include "core/fileio.h"
#include "core/import/import_archive.h"
#include "core/text/cp932.h"

namespace lunavel::bench {

namespace fs = std::filesystem;

fs::path SampleFolder() {
    return LUNAVEL_SAMPLE_DIR;
}

fs::path MakeTempFolder(const char* name) {
    EnsureUtf8Locale();
    fs::path folder = fs::temp_directory_path() / (std::string("lunavel-bench-") + name);
    // Removing first clears anything an earlier run left, so the folder always starts empty.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

const fs::path& BigDayFolder() {
    static const fs::path folder = [] {
        const fs::path sample = MakeTempFolder("sample");
        RaceDay day;
        // With no imported day there is nothing to copy, so the process stops here.
        if (!ImportArchive(SampleFolder() / "hb090607.lzh", sample, day).loaded) std::abort();
        std::vector<std::string> den1, den2, uma, ods;
        for (int pass = 0; pass < 2; ++pass) {
            const int races = pass == 0 ? day.RaceCount : 12;
            for (int r = 0; r < races; ++r) {
                const auto idx = static_cast<std::size_t>(r);
                den1.push_back(day.Den1Line[idx]);
                ods.push_back(day.OdsLine[idx]);
                // Each race's runners are found by its first runner and runner count, so den2 and
                // uma lines stay in the same race order as den1 and ods.
                const int first = day.FirstRunnerOf(r);
                for (int n = first; n < first + day.RunnerCountOf(r); ++n) {
                    den2.push_back(day.Den2Line[static_cast<std::size_t>(n)]);
                    uma.push_back(day.UmaLine[static_cast<std::size_t>(n)]);
                }
            }
        }
        const fs::path big = MakeTempFolder("day36");
        // The collected lines are joined with CR LF into one file per record kind, and each file
        // is written atomically.
        WriteFileAtomic(big / "mol_den1.md2", JoinCrLf(den1));
        WriteFileAtomic(big / "mol_den2.md2", JoinCrLf(den2));
        WriteFileAtomic(big / "mol_uma.md2", JoinCrLf(uma));
        WriteFileAtomic(big / "mol_ods.md2", JoinCrLf(ods));
        return big;
    }();
    return folder;
}

std::filesystem::path SeasonCacheFolder() {
    std::uint64_t h = 14695981039346656037ULL;
    // Every byte of the generator is XORed in and then multiplied, so changing a byte changes the
    // hash and with it the folder name.
    for (const char c : lunavel::ReadFileBytes(LUNAVEL_SEASON_TOOL)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    // Taking the hash modulo this number keeps the folder name's suffix to at most ten digits.
    return std::filesystem::temp_directory_path() /
           ("lunavel-bench-season-" + std::to_string(h % 1000000007ULL));
}

std::filesystem::path SeasonLibrary(const char* name) {
    namespace fs = std::filesystem;
    const fs::path cache = SeasonCacheFolder();
    const fs::path archives = cache / "archives";
    // The presence of truth.json is taken as the sign that the archives were already generated.
    // Without it, the generator is run again.
    if (!fs::exists(archives / "truth.json")) {
        // The generator's output goes to stderr, so it does not mix with what the benchmark prints
        // on stdout.
        const std::string command = "python3 '" + std::string(LUNAVEL_SEASON_TOOL) + "' 5 " +
                                    std::to_string(kSeasonDays) + " '" + archives.string() +
                                    "' --courses 2 --races-per-course 6 >&2";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the season generator failed\n");
            std::abort();
        }
    }
    const fs::path library = cache / name;
    // The .complete marker is written only after every import has succeeded. A library left
    // half-imported is therefore wiped and imported again on the next run.
    if (!fs::exists(library / ".complete")) {
        fs::remove_all(library);
        std::vector<fs::path> days;
        for (const fs::directory_entry& e : fs::directory_iterator(archives))
            if (e.path().filename().string().starts_with("hb")) days.push_back(e.path());
        // Directory iteration order is unspecified, so the days are sorted to import them in name
        // order.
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
    return library;
}

}  // namespace lunavel::bench
