#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/data/fields.h"

namespace lunavel::test {

// A fixed-width CP932 record line for tests: blanks, with fields placed at their positions.
class RecordLine {
public:
    explicit RecordLine(std::size_t length) : bytes_(length, ' ') {}
    // Writes UTF-8 text, encoded as CP932, at the field; padded with blanks or cut to its length.
    RecordLine& Set(Field field, std::string_view utf8);
    // Writes raw bytes at the field without encoding.
    RecordLine& SetRaw(Field field, std::string_view bytes);
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes raw bytes to a file (no encoding, no line-end change).
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lunavel::test
