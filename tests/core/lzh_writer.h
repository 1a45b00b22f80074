#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lunavel::test {

// One entry of a test archive. The name is written as raw bytes, separators and all.
struct LzhEntry {
    std::string name;
    std::string data;
    bool directory = false;                  // a "-lhd-" folder entry without data
    std::uint32_t declaredSize = 0;          // size written in the header when not 0 (a lying header)
    std::uint32_t declaredOriginalSize = 0;  // the original size alone written so when not 0
    bool withoutHeaderCrc = false;           // level 2: no extended header with the header's CRC
};

// CRC-16 as LHA stores it (polynomial 0xA001, reflected, initial value 0).
std::uint16_t LzhCrc16(const std::string& bytes);

// An LZH archive of stored ("-lh0-") entries with level-0 or level-2 headers and the end mark.
std::string MakeLzh(const std::vector<LzhEntry>& entries, int level = 2);

// Writes MakeLzh(entries, level) to `path`.
void WriteLzh(const std::filesystem::path& path, const std::vector<LzhEntry>& entries, int level = 2);

}  // namespace lunavel::test
