#include "bench_support.h"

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
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

const fs::path& BigDayFolder() {
    static const fs::path folder = [] {
        const fs::path sample = MakeTempFolder("sample");
        RaceDay day;
        if (!ImportArchive(SampleFolder() / "hb090607.lzh", sample, day).loaded) std::abort();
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
        WriteFileAtomic(big / "mol_den1.md2", JoinCrLf(den1));
        WriteFileAtomic(big / "mol_den2.md2", JoinCrLf(den2));
        WriteFileAtomic(big / "mol_uma.md2", JoinCrLf(uma));
        WriteFileAtomic(big / "mol_ods.md2", JoinCrLf(ods));
        return big;
    }();
    return folder;
}

}  // namespace lunavel::bench
