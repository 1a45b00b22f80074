#pragma once

#include <filesystem>

namespace lunavel::bench {

// The folder of the bundled sample archives.
std::filesystem::path SampleFolder();

// A fresh empty folder under the system's temporary folder.
std::filesystem::path MakeTempFolder(const char* name);

// A folder holding a 36-race day of about 500 runners, built once from the bundled sample day: its
// 24 races, then its first 12 again.
const std::filesystem::path& BigDayFolder();

// Days in the benchmarks' generated season.
inline constexpr int kSeasonDays = 1000;

// The cache folder of the benchmarks' generated season, under the system's temporary folder and
// named by the generator's bytes, so a changed generator makes another season.
std::filesystem::path SeasonCacheFolder();

// A data folder `name` in that cache holding every day of the season (tools/make_season.py 5 1000,
// two courses of six races a day, so a thousand days take minutes rather than most of an hour),
// generated and imported on first use and kept for later runs. Aborts when either step fails.
std::filesystem::path SeasonLibrary(const char* name);

}  // namespace lunavel::bench
