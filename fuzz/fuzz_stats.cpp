// A course statistic file through LoadCourseStats. Input: the first byte picks the front-runner
// count (which half of the file is used); the rest is the file as stored.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/analysis/course_stats.h"
#include "core/error.h"
#include "core/text/codes.h"
#include "fuzz_support.h"

using namespace lunavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto folder = fuzz::WorkFolder() / "stats";
    fuzz::ResetFolder(folder);
    const int nigeCount = data[0] % 8;
    fuzz::WriteBytes(folder / (CourseCodeOf("東京") + "D1600.dat"),
                     std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    CourseTable win;
    CourseTable ret;
    try {
        (void)LoadCourseStats({folder}, "東京", "ダ", "1600", "", nigeCount, win, ret);
    } catch (const ConversionError&) {
    } catch (const IoError&) {
    } catch (const InputError&) {
    }
    return 0;
}
