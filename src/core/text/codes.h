#pragma once

#include <string>
#include <string_view>

// Decoders of the data service's code fields: exact-string code (as cut from the record, ASCII)
// → UTF-8 text. An unlisted code gives the table's default (empty unless stated).
namespace lunavel {

std::string CourseName(std::string_view code);     // "04" → "東京"; unlisted → "----"
std::string CourseCodeOf(std::string_view name);   // "東京" → "04"; JRA courses only
std::string DayOfWeekText(std::string_view code);  // "02" → "(日)"; unlisted → "(祝)"
std::string ClassText(std::string_view code);      // "3" → "サラ3歳以上"
std::string ConditionText(std::string_view code);  // "00001" → "新馬"; "01000" → "100万"
std::string PastConditionText(std::string_view condition, std::string_view grade);
std::string GradeText(std::string_view code);                         // "0" → "G1 " (trailing blank)
std::string WeightRuleText(std::string_view code);                    // "02" → "ハンデ"
std::string HandicapMark(std::string_view code);                      // "02" → "H"
std::string RaceSymbolText(std::string_view code);                    // "04" → " (混)"
std::string DesignationText(std::string_view code);                   // "01" → " (指定)"
std::string SurfaceOf(std::string_view jump, std::string_view turf);  // → "障", "芝", "ダ" or ""
int SurfaceKind(std::string_view surface);                            // "芝" 1, "ダ" 2, "障" 3, else 0
std::string SurfaceText(int kind);                                    // 1 "芝", 2 "ダ", 3 "障", else ""
std::string DirectionText(std::string_view code);                     // "1" → "左"
std::string CourseSideText(std::string_view code);                    // "1" → "外"
std::string CourseClassText(std::string_view code);                   // "0" → "A"
std::string SexText(std::string_view code);                           // "0" → "牡"
std::string CoatColorText(std::string_view code);                     // unlisted → "鹿毛"
std::string HorseMarkText(std::string_view code);                     // "01" → "(抽)"
const char* AccidentText(int finish);  // 31 "落馬", 32 "失格", 33 "中止", 34 "取消", 35 "除外", else nullptr
std::string BirthplaceText(std::string_view code);      // six CP932 bytes, blank-padded; unlisted → ""
std::string AffiliationText(std::string_view code);     // "50" → " (栗)"
std::string TrackConditionText(std::string_view code);  // "0" → "良"
std::string PaceText(std::string_view code);            // "0" → "H"
std::string LaneText(std::string_view code);            // two full-width characters wide
std::string CircledNumber(int n);                       // 1 → "①" … 18 → "⑱"; else ""
// One corner of a passing order: "05" → " 5-"; "43", last, bold → "<B>③</B>"; "33" → "止".
std::string PassingText(std::string_view code, bool last, bool bold);

}  // namespace lunavel
