#pragma once

#include <filesystem>

namespace lunavel::test {

// The season tools/make_season.py makes for the random start value `start` and `days` (two courses of ten
// races a day), generated once into the build folder's cache and shared by every test process that asks for
// the same arguments; its folder, or an empty path when the generator failed.
std::filesystem::path CachedSeason(int start, int days);

// The season the results and statistics tests share: kSeasonDays days from one random start value,
// made once per process (empty when the generator failed).
inline constexpr int kSeasonDays = 40;
const std::filesystem::path& Season();

}  // namespace lunavel::test
