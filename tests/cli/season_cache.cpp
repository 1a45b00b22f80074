/*
 * Generates a test season once with the Python tool and caches it in a folder named by start, days
 * and a hash of the tool's bytes; a folder holding truth.json counts as finished. Each process
 * builds into its own making-PID folder and then renames it onto the target, so the target folder
 * appears whole.
 */
#include "season_cache.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include <unistd.h>

#include "core/fileio.h"

namespace lunavel::test {

namespace fs = std::filesystem;

fs::path CachedSeason(int start, int days) {
    // A changed generator makes another season: its bytes name the folder too.
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : ReadFileBytes(LUNAVEL_SEASON_TOOL)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    const fs::path cache = LUNAVEL_SEASON_CACHE;
    const fs::path target = cache / ("season-" + std::to_string(start) + "-" + std::to_string(days) +
                                     "-2x10-" + std::to_string(h % 1000000007ULL));
    if (fs::exists(target / "truth.json")) return target;
    fs::create_directories(cache);
    const fs::path making = cache / ("making-" + std::to_string(::getpid()));
    const std::string command = "'" + std::string(LUNAVEL_PYTHON) + "' '" + std::string(LUNAVEL_SEASON_TOOL) +
                                "' " + std::to_string(start) + " " + std::to_string(days) + " '" +
                                making.string() + "' --courses 2 --races-per-course 10 >/dev/null";
    // If the generator fails, an empty path is returned, and Season() keeps that empty path for
    // the rest of the process.
    if (std::system(command.c_str()) != 0) return {};
    std::error_code ec;
    fs::rename(making, target, ec);  // another test process may have been first
    // After a successful rename this folder no longer exists; after a lost race it is the leftover
    // copy.
    fs::remove_all(making, ec);
    return target;
}

const std::filesystem::path& Season() {
    static const std::filesystem::path folder = CachedSeason(11, kSeasonDays);
    return folder;
}

}  // namespace lunavel::test
