#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Manual popularity: the per-day file UserOdds/<yyyymmdd>.ods (INI, CP932) and the items of the 人気
// column's list while the ranks are entered by hand.
namespace lunavel {

// dataFolder/UserOdds/<yyyymmdd>.ods for a RaceDate such as "2009/06/07(日)"; a byte of the date
// that is not a digit becomes "_", so the file stays inside UserOdds.
std::filesystem::path ManualPopularityPath(const std::filesystem::path& dataFolder,
                                           std::string_view raceDate);

// The section of a race: RaceCourse + RaceNumber + "R" ("東京11R").
std::string ManualPopularitySection(std::string_view raceCourse, std::string_view raceNumber);

// The stored ranks of a section, key "OddsRank", split at ",": nullopt when the file does not exist
// or the value holds no ","; otherwise one number per item (0 when not a number or outside 0 … the
// number of items). Throws IoError when the file exists but cannot be read.
std::optional<std::vector<int>> ReadManualPopularity(const std::filesystem::path& file,
                                                     std::string_view section);

// Writes key "OddsRank" of the section as the ranks joined by ","; every other line stays byte for
// byte, its line end included.
// Creates the UserOdds folder when missing; reads, changes and writes under the Exclusive lock of
// the data folder (UserOdds's parent), through a temporary file and a rename. Throws IoError (folder
// cannot be created or is busy, file cannot be read or written) — then nothing is written.
void SaveManualPopularity(const std::filesystem::path& file, std::string_view section,
                          const std::vector<int>& ranks);

// The items of the drop-down list: "", "1位", …, "n位".
std::vector<std::string> PopularityItems(int runnerCount);

}  // namespace lunavel
