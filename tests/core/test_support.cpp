/*
 * Test helpers that build fixed-width record lines by writing values into 1-based byte fields,
 * converting UTF-8 text to CP932 first. SetPastRace fills every field of one past-race block by
 * chaining RecordLine::Set calls. TempDir gives each test a self-removing scratch directory, and
 * WriteBytes writes fixture files.
 */
#include "test_support.h"

#include <fstream>
#include <random>

#include "core/data/layout.h"
#include "core/text/cp932.h"

namespace lunavel::test {

namespace fs = std::filesystem;

RecordLine& RecordLine::Set(Field field, std::string_view utf8) {
    return SetRaw(field, EncodeCp932(utf8));
}

RecordLine& RecordLine::SetRaw(Field field, std::string_view bytes) {
    // Field positions are 1-based; pos 5 with len 3 covers bytes 4 to 6.
    const auto start = static_cast<std::size_t>(field.pos - 1);
    const auto len = static_cast<std::size_t>(field.len);
    // The line is padded with spaces so fields can be written in any order.
    if (bytes_.size() < start + len) bytes_.resize(start + len, ' ');
    std::string value(bytes.substr(0, len));
    // The value is cut or space-padded to exactly len, so neighbouring fields never shift.
    value.resize(len, ' ');
    bytes_.replace(start, len, value);
    return *this;
}

void SetPastRace(RecordLine& line, int i, const PastRaceFields& p) {
    namespace P = layout::Past;
    // The index i picks which past-race block the field positions are moved to.
    const auto at = [i](Field f) { return layout::PastField(f, i); };
    line.Set(at(P::CourseCode), p.course)
        .Set(at(P::Date), p.date)
        .Set(at(P::JumpFlag), p.jump)
        .Set(at(P::RaceName), p.name)
        .Set(at(P::GradeCode), p.grade)
        .Set(at(P::WeightRuleCode), p.weightRule)
        .Set(at(P::ConditionCode), p.condition)
        .Set(at(P::TurfFlag), p.turf)
        .Set(at(P::CourseSideCode), p.side)
        .Set(at(P::CourseClassCode), p.courseClass)
        .Set(at(P::Distance), p.distance)
        .Set(at(P::RunnerCount), p.runners)
        .Set(at(P::PaceCode), p.pace)
        .Set(at(P::TrackConditionCode), p.going)
        .Set(at(P::HorseNumber), p.horseNumber)
        .Set(at(P::WeightCarried), p.weight)
        .Set(at(P::BodyWeight), p.bodyWeight)
        .Set(at(P::JockeyName), p.jockey)
        .Set(at(P::Popularity), p.popularity)
        .Set(at(P::Finish), p.finish)
        .Set(at(P::Time), p.time)
        .Set(at(P::Margin), p.margin)
        .Set(at(P::FirstTime), p.firstTime)
        .Set(at(P::LastTime), p.lastTime)
        .Set(at(P::Corner1), p.corners[0])
        .Set(at(P::Corner2), p.corners[1])
        .Set(at(P::Corner3), p.corners[2])
        .Set(at(P::Corner4), p.corners[3])
        .Set(at(P::LaneCode), p.lane)
        .Set(at(P::OtherHorse), p.other);
}

TempDir::TempDir() {
    std::random_device device;
    // Two random draws in the name make clashes between test runs unlikely.
    path_ =
        fs::temp_directory_path() / ("lunavel-test-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back first so remove_all can delete contents a test made
    // read-only. Errors are ignored so the destructor never throws.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    // Binary mode with trunc keeps the bytes exact and replaces any old contents.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lunavel::test
