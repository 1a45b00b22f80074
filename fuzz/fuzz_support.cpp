/*
 * Gives each fuzz process a private folder made by mkdtemp, created on first use and removed at
 * exit. Helpers empty folders, write an input's bytes to files and split one input into its file
 * parts.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace lunavel::fuzz {

namespace fs = std::filesystem;

namespace {

fs::path MakeWorkFolder() {
    std::string name = (fs::temp_directory_path() / "lunavel-fuzz-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so name then holds the path of the created
    // folder.
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return name;
}

fs::path& Folder() {
    static fs::path folder = MakeWorkFolder();
    return folder;
}

void RemoveWorkFolder() {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
}

}  // namespace

const fs::path& WorkFolder() {
    // The static makes the removal handler register only once, however often WorkFolder is called.
    static const bool registered = std::atexit(RemoveWorkFolder) == 0;
    (void)registered;
    return Folder();
}

void ResetFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t parts) {
    std::vector<std::string> result(parts);
    std::size_t part = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\x1e') {
            // With parts 4, the input "a\x1eb" gives {"a","b","",""}. The fourth separator stops
            // the reading, so any bytes after it are dropped.
            if (++part == parts) break;
            continue;
        }
        result[part].push_back(c);
    }
    return result;
}

}  // namespace lunavel::fuzz
