#include "core/analysis/form.h"

#include <algorithm>
#include <optional>

#include "core/analysis/past_block.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/text/codes.h"
#include "core/text/cp932.h"
#include "core/text/html_text.h"
#include "core/text/kana.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

using std::chrono::system_clock;
namespace P = layout::Past;

int Digits(std::string_view text) {
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// UTC midnight of the day, or nothing when the texts do not name a real day of years 1678-2261.
std::optional<system_clock::time_point> EncodeDate(std::string_view year, std::string_view month,
                                                   std::string_view day) {
    if (year.size() != 4 || month.size() != 2 || day.size() != 2) return std::nullopt;
    if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day)) return std::nullopt;
    const int y = Digits(year);
    const std::chrono::year_month_day date{std::chrono::year{y},
                                           std::chrono::month{static_cast<unsigned>(Digits(month))},
                                           std::chrono::day{static_cast<unsigned>(Digits(day))}};
    // The clock counts nanoseconds from 1970: it holds only the years 1678-2261 (with room for the
    // months a rest check adds), and a year outside them is no date it can hold.
    if (y < 1678 || y > 2261 || !date.ok()) return std::nullopt;
    return std::chrono::sys_days{date};
}

[[noreturn]] void ThrowBadDate(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' は正しい日付ではありません。");
}

// RaceDate is "yyyy/mm/dd(曜)".
system_clock::time_point ShownRaceDate(std::string_view raceDate) {
    const auto date =
        EncodeDate(ByteRange(raceDate, 0, 4), ByteRange(raceDate, 5, 2), ByteRange(raceDate, 8, 2));
    if (!date) ThrowBadDate(raceDate);
    return *date;
}

// A past date "yyyymmdd" (raw bytes). A blank anywhere means the race has no date; bytes missing at
// the end of a short line count as blanks.
system_clock::time_point PastDate(std::string_view raw, system_clock::time_point now) {
    if (raw.size() < 8 || raw.find(' ') != std::string_view::npos) return now;
    const auto date = EncodeDate(raw.substr(0, 4), raw.substr(4, 2), raw.substr(6, 2));
    if (!date) ThrowBadDate(DecodeCp932(raw));
    return *date;
}

}  // namespace

int CornerValue(std::string_view code) {
    const int value = StrToIntDef0(code);
    if (value >= 30 && value <= 39) return 0;
    if (value >= 40) return value - 40;
    // A negative number is outside the record format and names no position.
    return value < 0 ? 0 : value;
}

std::string StyleFromCorners(int a, int b) {
    // Classes: 0 front (1-2), 1 forward (3-4), 2 middle (5-8), 3 rear (9 and above).
    const auto classOf = [](int value) { return value <= 2 ? 0 : value <= 4 ? 1 : value <= 8 ? 2 : 3; };
    static constexpr const char* kStyles[] = {"逃げ", "先行", "差し", "追込"};
    static constexpr int kBoth[4][4] = {
        {0, 0, 1, 1},
        {0, 1, 2, 2},
        {1, 2, 2, 3},
        {1, 2, 3, 3},
    };
    if (a == 0) return {};
    if (b == 0) return kStyles[classOf(a)];
    return kStyles[kBoth[classOf(a)][classOf(b)]];
}

std::string DistanceChangeOf(int shownDistance, int pastDistance, std::string_view shownSurface,
                             std::string_view pastSurface) {
    if (shownSurface != pastSurface) return pastSurface.empty() ? "" : "別ﾄﾗｯｸ";
    if (pastDistance == shownDistance) return "同距離";
    return pastDistance > shownDistance ? "短縮" : "延長";
}

bool IsLocalCourse(std::string_view code) {
    return !(code.size() == 2 && code[0] == '0' && code[1] >= '0' && code[1] <= '9');
}

std::string CourseInitial(std::string_view courseName) {
    if (courseName == "中京") return "名";
    if (courseName == "----") return "--";
    return Cp932Left(courseName, 2);
}

std::string PastClassText(std::string_view classCode, std::string_view gradeCode) {
    std::string text;
    if (classCode == "00001") {
        text = "新馬";
    } else if (classCode == "00002") {
        text = "未出走";
    } else if (classCode == "00003") {
        text = "未勝利";
    } else if (classCode == "00004") {
        text = GradeText(gradeCode);
    } else {
        text = std::to_string(StrToIntDef0(ByteRange(classCode, 0, 4)));
    }
    return text == "0" ? "" : text;
}

std::string MarginText(std::string_view marginField, int finish) {
    if (TrimBlanks(marginField).empty()) return {};
    int tenths = StrToIntDef0(marginField);
    if (tenths == 998) return {};
    // Negated as an integer so that a winner's zero margin never prints as "-0.0".
    if (finish == 1) tenths = -tenths;
    return "(" + FormatPoint(tenths / 10.0) + ")";
}

TBachu BuildBachu(std::string_view umaLine, const RaceHeader& race, system_clock::time_point now) {
    TBachu bachu;
    bachu.HorseName = FieldName(umaLine, layout::Uma::HorseName);
    bachu.RaceDates[0] = ShownRaceDate(race.RaceDate);
    const int shownDistance = StrToIntDef0(race.RaceDistance);

    int firstCorner = 0;
    int secondCorner = 0;
    for (int i = 1; i <= layout::Uma::PastRaceCount; ++i) {
        const PastBlock block(umaLine, i);
        const std::string code = block.CourseCode();
        const std::string surface = block.Surface();
        const int metres = block.Number(P::Distance);
        const bool counted = !IsLocalCourse(code) && block.Finish() > 0 && surface != "障";

        if (counted) {
            const int corner = CornerValue(block.Text(P::Corner4));
            if (firstCorner == 0) {
                firstCorner = corner;
            } else if (secondCorner == 0) {
                secondCorner = corner;
            }
            if (bachu.DistanceChange.empty()) {
                bachu.DistanceChange = DistanceChangeOf(shownDistance, metres, race.RaceSurface, surface);
            }
        }

        if (i > 3) continue;
        const auto k = static_cast<std::size_t>(i - 1);
        bachu.PastCounted[k] = counted;
        bachu.PastSurface[k] = SurfaceKind(surface);
        bachu.PastMetres[k] = metres;
        bachu.RaceDates[k + 1] = PastDate(block.Raw(P::Date), now);
    }
    bachu.RunningStyle = StyleFromCorners(firstCorner, secondCorner);
    return bachu;
}

void CompleteFromEntry(TBachu& bachu, std::string_view den2Line) {
    namespace D = layout::Den2;
    // Tenths of a kilogram read as a real number: blanks on either side are no error.
    const double tenths = StrToFloatStrict(FieldText(den2Line, D::WeightCarried));
    bachu.Weight = FormatPoint(tenths / 10.0);
    bachu.Jockey = FieldName(den2Line, D::JockeyShortName);
    bachu.RT = StrToIntDef0(FieldText(den2Line, D::SortFigure));
}

int NigeCount(const std::vector<TBachu>& forms) {
    return static_cast<int>(
        std::count_if(forms.begin(), forms.end(), [](const TBachu& b) { return b.RunningStyle == "逃げ"; }));
}

}  // namespace lunavel
