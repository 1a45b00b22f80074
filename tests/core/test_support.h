#pragma once

#include <array>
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

// The fields of one past-race block of a horse line ("mol_uma.md2") that tests set; an empty field
// stays blank.
struct PastRaceFields {
    std::string course, date, jump, name, grade, weightRule, condition, turf, side, courseClass, distance,
        runners, pace, going, horseNumber, weight, bodyWeight, jockey, popularity, finish, time, margin,
        firstTime, lastTime;
    std::array<std::string, 4> corners;
    std::string lane, other;
};

// Writes past race i (1 = the last race run … 5) into a horse line.
void SetPastRace(RecordLine& line, int i, const PastRaceFields& race);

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
