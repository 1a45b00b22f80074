// The manual popularity file: read a section's ranks, write new ones, and read them back. Input: the
// first byte picks the section (the race number), the rest is the file as stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/betting/manual_popularity.h"
#include "core/error.h"
#include "core/fileio.h"
#include "fuzz_support.h"

using namespace lunavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto folder = fuzz::WorkFolder() / "pop";
    fuzz::ResetFolder(folder);
    const auto file = ManualPopularityPath(folder, "2009/06/07(日)");
    std::filesystem::create_directories(file.parent_path());
    const std::string raceNumber = (data[0] % 12 < 9 ? "0" : "") + std::to_string(data[0] % 12 + 1);
    const std::string section = ManualPopularitySection("東京", raceNumber);
    fuzz::WriteBytes(file, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    try {
        (void)ReadManualPopularity(file, section);
        const std::vector<int> ranks = {3, 1, 2, 5, 4};
        SaveManualPopularity(file, section, ranks);
        // What was saved must read back as saved, whatever else the file held.
        const auto back = ReadManualPopularity(file, section);
        if (!back || *back != ranks) std::abort();
    } catch (const IoError&) {
    } catch (const InputError&) {
    }
    return 0;
}
