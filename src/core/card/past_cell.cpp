#include "core/card/past_cell.h"

#include "core/analysis/past_block.h"
#include "core/data/layout.h"
#include "core/text/codes.h"
#include "core/text/cp932.h"
#include "core/text/html_text.h"
#include "core/text/kana.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

namespace P = layout::Past;

// Count with its unit: " 3人"; zero is "--人".
std::string CountText(int value, std::string_view unit) {
    const std::string number = value == 0 ? "--" : PadLeft(std::to_string(value), 2);
    return number + std::string(unit);
}

// "34.5" from the three digits of a time field; "--.-" when blank.
std::string TenthsText(std::string_view raw) {
    if (TrimBlanks(raw).empty()) return "--.-";
    return DecodeCp932(ByteRange(raw, 0, 2)) + "." + DecodeCp932(ByteRange(raw, 2, 1));
}

// The class text as the cell shows it: with the race's short name, or the prize class in 万.
std::string CellClassText(const PastBlock& block) {
    // The short name is kept as stored, blanks included, like the data's own fixed-width label.
    const std::string name = Cp932Left(block.Text(P::RaceName), 6);
    const std::string classText = PastClassText(block.Text(P::ConditionCode), block.Text(P::GradeCode));
    if (!TrimBlanks(name).empty()) return IsLocalCourse(block.CourseCode()) ? name : name + classText;
    const int prize = StrToIntDef0(classText);
    if (prize > 99) return classText + "万";
    if (prize >= 1) return "";
    return classText;
}

std::string PassingOrder(const PastBlock& block, bool counted) {
    std::string order = PassingText(block.Text(P::Corner1), false, false) +
                        PassingText(block.Text(P::Corner2), false, false) +
                        PassingText(block.Text(P::Corner3), false, false) +
                        PassingText(block.Text(P::Corner4), true, counted);
    if (TrimBlanks(order).empty()) return std::string(13, ' ');
    // The corners of the races that decide the running style show in red.
    if (counted) return "[<font color=\"#FF0000\">" + order + "</font>]";
    return "[" + order + "]";
}

std::string PastCell(const PastBlock& block, const std::string& initial, int surface, int metres,
                     bool counted) {
    const std::string_view date = block.Raw(P::Date);
    const std::string_view weight = block.Raw(P::WeightCarried);
    const std::string jockey(TrimBlanks(Cp932Left(block.Text(P::JockeyName), 6)));
    const std::string other(TrimBlanks(Cp932Left(block.Text(P::OtherHorse), 18)));
    const int finish = block.Finish();

    std::string time = PadLeft(TrimBlanks(block.Text(P::Time)), 4);
    if (time == "    ") time = "----";

    std::string cell = initial;
    cell += DecodeCp932(ByteRange(date, 4, 2)) + "/" + DecodeCp932(ByteRange(date, 6, 2)) + " ";
    cell += PadRight(CellClassText(block), 10) + " ";
    // Names from the records are escaped after they are cut and padded: the widths are the text's.
    cell += HtmlEscape(PadRight(jockey + HandicapMark(block.Text(P::WeightRuleCode)) +
                                    DecodeCp932(ByteRange(weight, 0, 2)) + "." +
                                    DecodeCp932(ByteRange(weight, 2, 1)),
                                11)) +
            " ";
    cell += CountText(block.Number(P::Popularity), "人");
    cell += "<BR>";
    cell += SurfaceText(surface) + std::to_string(metres).substr(0, 2);
    cell += PadRight(CourseSideText(block.Text(P::CourseSideCode)) +
                         CourseClassText(block.Text(P::CourseClassCode)),
                     6) +
            " ";
    cell += time + " ";
    cell += CountText(finish, "着") + " ";
    cell += HtmlEscape(Cp932Left(ToHankakuUtf8(other), 8));
    cell += MarginText(block.Text(P::Margin), finish);
    cell += "<BR>";
    cell += PadRight(PaceText(block.Text(P::PaceCode)) + "前" + TenthsText(block.Raw(P::FirstTime)) + "後" +
                         TenthsText(block.Raw(P::LastTime)),
                     13);
    cell += PassingOrder(block, counted);
    cell += " ";
    cell += CountText(block.Number(P::RunnerCount), "ﾄ");
    cell += CountText(block.Number(P::HorseNumber), "ｹﾞ");
    return cell;
}

}  // namespace

std::string PastRaceCell(std::string_view umaLine, std::size_t i, const TBachu& form) {
    if (i >= 3) return {};
    const PastBlock block(umaLine, static_cast<int>(i) + 1);
    const std::string initial = CourseInitial(CourseName(block.CourseCode()));
    if (initial == "--") return {};
    return PastCell(block, initial, form.PastSurface[i], form.PastMetres[i], form.PastCounted[i]);
}

}  // namespace lunavel
