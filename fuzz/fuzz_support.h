#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the fuzz targets.
namespace lunavel::fuzz {

// A private folder for this process, created on first use and removed at exit.
const std::filesystem::path& WorkFolder();

// Empties `folder` (creating it when missing).
void ResetFolder(const std::filesystem::path& folder);

// Writes bytes to a file, replacing it.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// Splits the input at every 0x1E byte (a record separator no record file holds): the parts are the
// files of one input, in a fixed order. Missing parts are empty.
std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t parts);

}  // namespace lunavel::fuzz
