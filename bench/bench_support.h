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

}  // namespace lunavel::bench
