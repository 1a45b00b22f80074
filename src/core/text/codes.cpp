/*
 * Turns the fixed-width code fields of race records into display text. Each decoder passes the
 * exact code string to Lookup, which scans one constexpr table of code/text pairs and returns the
 * first matching text or that decoder's default. A few decoders add logic on top: prize-money
 * classes for conditions outside the table, grade text replacing open-class conditions, a leading
 * blank on race symbols, padding on birthplaces, and a passing-order formatter that mixes table
 * marks, plain numbers and circled digits. No state is kept between calls.
 */
#include "core/text/codes.h"

#include <string>

#include "core/error.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// Both views point at string literals, so rows and the tables built from them live for the whole
// program and can be constexpr.
struct CodeText {
    std::string_view code;
    std::string_view text;
};

// Linear scan with exact byte comparison and no trimming, so " 4" does not match "04". Only the
// first matching row counts. A row whose text is empty returns "" just like a miss, so callers
// that test for empty cannot tell the two apart. With no default given, a miss returns "".
template <std::size_t N>
std::string Lookup(const CodeText (&table)[N], std::string_view code, std::string_view otherwise = {}) {
    for (const CodeText& entry : table) {
        if (entry.code == code) return std::string(entry.text);
    }
    return std::string(otherwise);
}

// "48" and "49" are present with empty text, so CourseName returns "" for them instead of the
// "----" it gives for a missing code.
constexpr CodeText kCourses[] = {
    {"00", "京都"},   {"01", "阪神"},   {"02", "中京"}, {"03", "小倉"},   {"04", "東京"},   {"05", "中山"},
    {"06", "福島"},   {"07", "新潟"},   {"08", "札幌"}, {"09", "函館"},   {"10", "大井"},   {"11", "川崎"},
    {"12", "船橋"},   {"13", "浦和"},   {"14", "岩見"}, {"15", "旭川"},   {"16", "帯広"},   {"17", "野田"},
    {"18", "北見"},   {"19", "笠松"},   {"20", "金沢"}, {"21", "荒尾"},   {"22", "宇都"},   {"23", "佐賀"},
    {"24", "中津"},   {"25", "高崎"},   {"26", "高知"}, {"27", "足利"},   {"28", "上山"},   {"29", "水沢"},
    {"30", "三条"},   {"31", "紀井"},   {"32", "益田"}, {"33", "盛岡"},   {"34", "名古"},   {"35", "札(地)"},
    {"36", "函(地)"}, {"37", "園田"},   {"38", "福山"}, {"39", "姫路"},   {"40", "中(地)"}, {"41", "新(地)"},
    {"42", "門別"},   {"43", "弥富"},   {"44", "小林"}, {"45", "西脇"},   {"46", "境町"},   {"47", "小向"},
    {"48", ""},       {"49", ""},       {"50", "栗東"}, {"51", "美浦南"}, {"52", "美浦北"}, {"53", "白井"},
    {"54", "道営"},   {"55", "岩手"},   {"56", "岩見"}, {"57", "旭川"},   {"58", "帯広"},   {"59", "北見"},
    {"60", "香港"},   {"61", "米国"},   {"62", "英国"}, {"63", "仏国"},   {"64", "愛国"},   {"65", "UAE"},
    {"66", "加国"},   {"67", "伊国"},   {"68", "独国"}, {"69", "豪州"},   {"70", "西独"},   {"71", "新国"},
    {"72", "ﾁﾘ"},     {"73", "亜国"},   {"74", "伯国"}, {"75", "ｼﾝｶﾞ"},   {"76", "瑞典"},   {"77", "ｽﾍﾟｲﾝ"},
    {"78", "ｽｲｽ"},    {"79", "ﾍﾞﾙｷﾞｰ"}, {"80", "ﾏｶｵ"},  {"90", "兵庫"},   {"91", "栃木"},   {"99", "北海"},
};

constexpr CodeText kRaceSymbols[] = {
    {"00", "勝入"},
    {"01", "九州産馬"},
    {"02", "内国"},
    {"03", "牝"},
    {"04", "(混)"},
    {"05", "(父)"},
    {"06", "(抽)"},
    {"07", "(市)(抽)"},
    {"08", "(混勝入)"},
    {"09", "[抽]"},
    {"10", "(混牝)"},
    {"11", "(市)"},
    {"12", "(招)"},
    {"13", "(混)(指)"},
    {"14", "(抽)勝入"},
    {"15", "(抽)関西配布馬"},
    {"16", "(抽)関東配布馬"},
    {"17", "[抽]関西配布馬"},
    {"18", "[抽]関東配布馬"},
    {"19", "(市)(抽)関西配布馬"},
    {"20", "(市)(抽)関東配布馬"},
    {"21", "(指)"},
    {"22", "芦毛"},
    {"23", "栗毛"},
    {"24", "牡"},
    {"25", "交流"},
    {"26", "千葉産"},
    {"27", "(混)牡せん馬"},
    {"28", "牡せん馬"},
    {"29", "国際"},
    {"30", "(指定)"},
    {"31", "(特指)"},
    {"32", "[指定]"},
    {"33", "牡・牝"},
    {"34", "ＪＲＡ認定"},
    {"35", "牝馬(国際)"},
    {"36", "芦・白"},
    {"37", "黒鹿毛"},
    {"38", "(混)牡・牝"},
    {"39", "ＪＲＡ指定"},
    {"40", "(国際)牡・牝"},
};

// Codes 14 to 19 are absent and several codes share a text; CoatColorText turns every absent code
// into "鹿毛", the same text "03" gives.
constexpr CodeText kCoatColors[] = {
    {"01", "栗毛"},   {"02", "栃栗毛"}, {"03", "鹿毛"},   {"04", "黒鹿毛"}, {"05", "青鹿毛"},
    {"06", "青毛"},   {"07", "芦毛"},   {"08", "栗粕毛"}, {"09", "鹿粕毛"}, {"10", "青粕毛"},
    {"11", "白毛"},   {"12", "芦鹿毛"}, {"13", "粕"},     {"20", "黒鹿毛"}, {"21", "芦毛"},
    {"22", "芦毛"},   {"23", "鹿毛"},   {"24", "黒鹿毛"}, {"25", "芦毛"},   {"26", "芦毛"},
    {"27", "芦毛"},   {"28", "鹿毛"},   {"29", "芦毛"},   {"30", "鹿毛"},   {"31", "黒鹿毛"},
    {"32", "黒鹿毛"}, {"33", "黒鹿毛"}, {"34", "黒鹿毛"}, {"35", "黒鹿毛"},
};

constexpr CodeText kHorseMarks[] = {
    {"01", "(抽)"},         {"02", "[抽]"},     {"03", "(父)"},         {"04", "(市)"},
    {"05", "(地)"},         {"06", "(外)"},     {"07", "(父)(抽)"},     {"08", "(父)(市)"},
    {"09", "(父)(地)"},     {"10", "(市)(地)"}, {"11", "(外)(地)"},     {"12", "(父)(市)(地)"},
    {"15", "(招)"},         {"16", "(招)(外)"}, {"17", "(招)(父)"},     {"18", "(招)(市)"},
    {"19", "(招)(父)(市)"}, {"20", "(父)(外)"}, {"21", "[地]"},         {"22", "(外)(地)"},
    {"23", "(父)[地]"},     {"24", "(市)[地]"}, {"25", "(父)(市)[地]"}, {"26", "[外]"},
    {"27", "(父)[外]"},
};

// Three-digit codes that jump from "112" to "200"; row "228" has empty text, which BirthplaceText
// still pads like any found row.
constexpr CodeText kBirthplaces[] = {
    {"000", "北檜山"}, {"001", "えりも"}, {"002", "様似"},   {"003", "浦河"},   {"004", "三石"},
    {"005", "静内"},   {"006", "新冠"},   {"007", "門別"},   {"008", "平取"},   {"009", "鵡川"},
    {"010", "早来"},   {"011", "白老"},   {"012", "室蘭"},   {"013", "伊達"},   {"014", "虻田"},
    {"015", "幕別"},   {"016", "厚真"},   {"017", "網走"},   {"018", "池田"},   {"019", "有珠"},
    {"020", "浦幌"},   {"021", "恵庭"},   {"022", "江別"},   {"023", "追別"},   {"024", "長万部"},
    {"025", "音更"},   {"026", "音別"},   {"027", "帯広"},   {"028", "河西"},   {"029", "釧路"},
    {"030", "栗山"},   {"031", "小清水"}, {"032", "札幌"},   {"033", "鹿追"},   {"034", "清水"},
    {"035", "標茶"},   {"036", "白糠"},   {"037", "新得"},   {"038", "大樹"},   {"039", "鷹栖"},
    {"040", "千歳"},   {"041", "忠類"},   {"042", "士幌"},   {"043", "弟子屈"}, {"044", "苫小牧"},
    {"045", "豊浦"},   {"046", "豊頃"},   {"047", "根室"},   {"048", "登別"},   {"049", "函館"},
    {"050", "浜中"},   {"051", "広尾"},   {"052", "深川"},   {"053", "穂別"},   {"054", "本別"},
    {"055", "森"},     {"056", "八雲"},   {"057", "青森"},   {"058", "岩手"},   {"059", "宮城"},
    {"060", "山形"},   {"061", "福島"},   {"062", "栃木"},   {"063", "群馬"},   {"064", "埼玉"},
    {"065", "茨城"},   {"066", "千葉"},   {"067", "長野"},   {"068", "京都"},   {"069", "高知"},
    {"070", "宮崎"},   {"071", "鹿児島"}, {"072", "熊本"},   {"073", "米国"},   {"074", "英国"},
    {"075", "愛国"},   {"076", "仏国"},   {"077", "伊国"},   {"078", "独国"},   {"079", "カナダ"},
    {"080", "新国"},   {"081", "豪州"},   {"082", "洞爺"},   {"083", "七飯"},   {"084", "上ノ国"},
    {"085", "亜国"},   {"086", "白国"},   {"087", "瑞国"},   {"088", "壮瞥"},   {"089", "砂原"},
    {"090", "足寄"},   {"091", "別海"},   {"092", "東京"},   {"093", "神奈川"}, {"094", "兵庫"},
    {"095", "佐賀"},   {"096", "日高"},   {"097", "南郷"},   {"098", "更別"},   {"099", "チリ"},
    {"100", "遠別"},   {"101", "芽室"},   {"102", "中標津"}, {"103", "山梨"},   {"104", "伯国"},
    {"105", "今金"},   {"106", "厚岸"},   {"107", "東久留"}, {"108", "標津"},   {"109", "大分"},
    {"110", "静岡"},   {"111", "由仁"},   {"112", "木古内"}, {"200", "アルジ"}, {"201", "墺国"},
    {"202", "バルバ"}, {"203", "ブルガ"}, {"204", "コロン"}, {"205", "キュー"}, {"206", "キプロ"},
    {"207", "チェコ"}, {"208", "丁国"},   {"209", "東独国"}, {"210", "エクア"}, {"211", "埃国"},
    {"212", "希国"},   {"213", "蘭国"},   {"214", "香港"},   {"215", "洪国"},   {"216", "印度"},
    {"217", "インド"}, {"218", "イラン"}, {"219", "イスラ"}, {"220", "ジャマ"}, {"221", "日本"},
    {"222", "ケニア"}, {"223", "レバノ"}, {"224", "リベア"}, {"225", "ルクセ"}, {"226", "マレー"},
    {"227", "マルタ"}, {"228", ""},       {"229", "モーリ"}, {"230", "メキシ"}, {"231", "モロコ"},
    {"232", "ノルウ"}, {"233", "パキス"}, {"234", "パナマ"}, {"235", "秘国"},   {"236", "比国"},
    {"237", "波国"},   {"238", "葡国"},   {"239", "プエル"}, {"240", "羅国"},   {"241", "シンガ"},
    {"242", "南阿国"}, {"243", "ソ連"},   {"244", "西国"},   {"245", "スリラ"}, {"246", "スーダ"},
    {"247", "スイス"}, {"248", "トリニ"}, {"249", "チュニ"}, {"250", "土国"},   {"251", "ウルグ"},
    {"252", "ペネズ"}, {"253", "ユーゴ"}, {"254", "ジンバ"}, {"255", "ロシア"},
};

constexpr CodeText kJraCourses[] = {
    {"00", "京都"}, {"01", "阪神"}, {"02", "中京"}, {"03", "小倉"}, {"04", "東京"},
    {"05", "中山"}, {"06", "福島"}, {"07", "新潟"}, {"08", "札幌"}, {"09", "函館"},
};

// Only these seven codes are days; DayOfWeekText gives "(祝)" for anything else, "00" and a blank
// field included.
constexpr CodeText kDaysOfWeek[] = {
    {"01", "(土)"}, {"02", "(日)"}, {"03", "(月)"}, {"04", "(火)"},
    {"05", "(水)"}, {"06", "(木)"}, {"07", "(金)"},
};

constexpr CodeText kClasses[] = {
    {"0", "サラ障害"},        {"1", "サラ2歳"},         {"2", "サラ3歳"},       {"3", "サラ3歳以上"},
    {"4", "サラ4歳以上"},     {"5", "アラブ2歳"},       {"6", "アラブ3歳"},     {"7", "アラブ3歳以上"},
    {"8", "サラ障害3歳以上"}, {"9", "サラ障害4歳以上"}, {"A", "アラブ4歳以上"}, {"B", "サラ4歳"},
    {"C", "アラブ4歳"},
};

// Only four exact codes; ConditionText reads every other code as a prize-money class.
constexpr CodeText kConditions[] = {
    {"00001", "新馬"},
    {"00002", "未出走"},
    {"00003", "未勝利"},
    {"00004", "オープン"},
};

// Adds "00000" and the lettered classes to kConditions. Only the text "オープン" (code "00004") can be
// replaced by a grade; "00005" and the other open variants never are.
constexpr CodeText kPastConditions[] = {
    {"00000", "未受"},     {"00001", "新馬"},
    {"00002", "未出走"},   {"00003", "未勝利"},
    {"00004", "オープン"}, {"00005", "オープン，牝馬"},
    {"00006", "指定馬"},   {"00007", "勝入オープン"},
    {"00008", "牝馬"},     {"00009", "オーブン，牝馬，アラブ混合"},
    {"00010", "A"},        {"00011", "A1"},
    {"00012", "A2"},       {"00013", "A3"},
    {"00014", "A4"},       {"00020", "B"},
    {"00021", "B1"},       {"00022", "B2"},
    {"00023", "B3"},       {"00024", "B4"},
    {"00030", "C"},        {"00031", "C1"},
    {"00032", "C2"},       {"00033", "C3"},
    {"00034", "C4"},       {"00040", "D"},
    {"00041", "D1"},       {"00042", "D2"},
    {"00043", "D3"},       {"00044", "D4"},
    {"00093", "調教試験"}, {"00094", "能力試験"},
};

// Unlike kGrades, these texts have no trailing blank and write "J.G1" rather than "JG1", so the
// same code gives different text and width in each table.
constexpr CodeText kPastGrades[] = {
    {"0", "G1"}, {"1", "G2"}, {"2", "G3"}, {"3", "J.G1"}, {"4", "J.G2"}, {"5", "J.G3"},
};

constexpr CodeText kGrades[] = {
    {"0", "G1 "}, {"1", "G2 "}, {"2", "G3 "}, {"3", "JG1 "}, {"4", "JG2 "}, {"5", "JG3 "},
};

// Each code appears once, so row order does not affect Lookup; "02" is also the one code
// HandicapMark turns into "H".
constexpr CodeText kWeightRules[] = {
    {"02", "ハンデ"}, {"00", "別定"}, {"01", "馬齢"}, {"03", "定量"}, {"90", "規定"},
};

constexpr CodeText kDesignations[] = {
    {"01", " (指定)"},
    {"02", " (特指) "},
    {"03", " [指定]"},
    {"04", " (指)"},
};

constexpr CodeText kDirections[] = {{"0", "右"}, {"1", "左"}, {"2", "直"}};

constexpr CodeText kCourseSides[] = {
    {"0", "内"}, {"1", "外"}, {"2", "外内"}, {"3", "ﾀｽ"}, {"4", "大障"}, {"5", "内2"}, {"6", "内外"},
};

constexpr CodeText kCourseClasses[] = {
    {"0", "A"}, {"1", "B"}, {"2", "C"}, {"3", "D"}, {"4", "A1"}, {"5", "A2"}, {"6", "E"},
};

constexpr CodeText kSexes[] = {{"0", "牡"}, {"1", "牝"}, {"2", "セン"}};

constexpr CodeText kAffiliations[] = {{"50", " (栗)"}, {"51", " (南)"}, {"52", " (北)"}};

constexpr CodeText kTrackConditions[] = {{"0", "良"}, {"1", "稍"}, {"2", "重"}, {"3", "不"}};

constexpr CodeText kPaces[] = {{"0", "H"}, {"1", "M"}, {"2", "S"}};

// Every text is two full-width characters, four CP932 bytes, as is LaneText's default of two
// full-width blanks, so an unknown code keeps the column width.
constexpr CodeText kLanes[] = {{"0", "最内"}, {"1", "内　"}, {"2", "中　"}, {"3", "外　"}, {"4", "大外"}};

// Codes 31 to 35 match AccidentText, shortened to one character; PassingText checks this table
// before reading the code as a number.
constexpr CodeText kPassingMarks[] = {{"31", "落"}, {"32", "失"}, {"33", "止"}, {"34", "消"}, {"35", "除"}};

// Conditions outside the table are prize-money classes: the first four digits are in ten thousands.
std::string PrizeClass(std::string_view code) {
    // substr at position 0 never throws, so a code shorter than four characters is passed whole.
    // Example from the header: "01000" → "0100" → "100万".
    return NumberText(code.substr(0, 4)) + "万";
}

}  // namespace

std::string CourseName(std::string_view code) {
    return Lookup(kCourses, code, "----");
}

// Reverse of CourseName for the kJraCourses rows only, comparing the UTF-8 name exactly; an
// unknown name, or one only kCourses lists such as "大井", gives "".
std::string CourseCodeOf(std::string_view name) {
    for (const CodeText& entry : kJraCourses) {
        if (entry.text == name) return std::string(entry.code);
    }
    return {};
}

std::string DayOfWeekText(std::string_view code) {
    return Lookup(kDaysOfWeek, code, "(祝)");
}

std::string ClassText(std::string_view code) {
    return Lookup(kClasses, code);
}

std::string ConditionText(std::string_view code) {
    // "00003" → "未勝利"; an unlisted code such as "00500" goes to PrizeClass, which reads its first
    // four characters.
    std::string text = Lookup(kConditions, code);
    return text.empty() ? PrizeClass(code) : text;
}

// Condition "00004" with grade "2" → "G3"; with grade "9" or "" the grade is not found and "オープン"
// is kept. An unlisted condition becomes a prize class whatever the grade.
std::string PastConditionText(std::string_view condition, std::string_view grade) {
    std::string text = Lookup(kPastConditions, condition);
    if (text.empty()) return PrizeClass(condition);
    if (text == "オープン") {
        std::string gradeText = Lookup(kPastGrades, grade);
        if (!gradeText.empty()) return gradeText;
    }
    return text;
}

std::string GradeText(std::string_view code) {
    return Lookup(kGrades, code);
}

std::string WeightRuleText(std::string_view code) {
    return Lookup(kWeightRules, code);
}

std::string HandicapMark(std::string_view code) {
    return code == "02" ? "H" : "";
}

std::string RaceSymbolText(std::string_view code) {
    // The blank goes only before a found text, so an unlisted code stays "" rather than becoming a
    // lone blank.
    const std::string text = Lookup(kRaceSymbols, code);
    return text.empty() ? text : " " + text;
}

std::string DesignationText(std::string_view code) {
    return Lookup(kDesignations, code);
}

// The jump flag wins over the turf flag: ("1", "1") → "障". Only the exact strings "1" and "0"
// count for turf, so ("0", " ") → "".
std::string SurfaceOf(std::string_view jump, std::string_view turf) {
    if (jump == "1") return "障";
    if (turf == "1") return "芝";
    if (turf == "0") return "ダ";
    return {};
}

int SurfaceKind(std::string_view surface) {
    if (surface == "芝") return 1;
    if (surface == "ダ") return 2;
    if (surface == "障") return 3;
    return 0;
}

std::string SurfaceText(int kind) {
    switch (kind) {
        case 1:
            return "芝";
        case 2:
            return "ダ";
        case 3:
            return "障";
        default:
            return {};
    }
}

std::string DirectionText(std::string_view code) {
    return Lookup(kDirections, code);
}

std::string CourseSideText(std::string_view code) {
    return Lookup(kCourseSides, code);
}

std::string CourseClassText(std::string_view code) {
    return Lookup(kCourseClasses, code);
}

std::string SexText(std::string_view code) {
    return Lookup(kSexes, code);
}

std::string CoatColorText(std::string_view code) {
    return Lookup(kCoatColors, code, "鹿毛");
}

std::string HorseMarkText(std::string_view code) {
    return Lookup(kHorseMarks, code);
}

// Only a found text is padded; an unlisted code returns "", not a padded blank field.
std::string BirthplaceText(std::string_view code) {
    for (const CodeText& entry : kBirthplaces) {
        if (entry.code == code) return PadRight(entry.text, 6);
    }
    return {};
}

std::string AffiliationText(std::string_view code) {
    return Lookup(kAffiliations, code);
}

std::string TrackConditionText(std::string_view code) {
    return Lookup(kTrackConditions, code);
}

std::string PaceText(std::string_view code) {
    return Lookup(kPaces, code);
}

std::string LaneText(std::string_view code) {
    return Lookup(kLanes, code, "　　");
}

// All 18 characters share the first two UTF-8 bytes, so only the last varies: n = 3 → 0xA2 → "③".
std::string CircledNumber(int n) {
    if (n < 1 || n > 18) return {};
    // U+2460 + n - 1 in UTF-8: E2 91 A0 … E2 91 B1.
    std::string text = "\xE2\x91";
    text += static_cast<char>(0xA0 + n - 1);
    return text;
}

// Marks 31 to 35 come first, so "33" gives "止" with no hyphen. Any other code is read as a number:
// below 40 a plain position, from 40 up a circled one. A hyphen follows a printed position unless
// this is the last corner; bold then wraps whatever text results, marks and blanks included.
std::string PassingText(std::string_view code, bool last, bool bold) {
    std::string text = Lookup(kPassingMarks, code);
    if (text.empty()) {
        const int value = StrToIntDef0(code);
        if (value < 40) {
            // Both spellings of an empty position become three blanks, as wide as " 5-", and get
            // no hyphen.
            if (code == "00" || code == "  ") {
                text = "   ";
            } else {
                try {
                    text = CodeWidth2(code);
                    if (!last) text += "-";
                } catch (const ConversionError&) {
                    // A damaged position field must not stop the whole race card: show it as no position.
                    text = "   ";
                }
            }
        } else {
            // Codes from 40 up carry the position plus 40, shown circled.
            const int position = value - 40;
            // Code "40" means position 0: one full-width blank, no hyphen.
            if (position == 0) {
                text = "　";
            } else {
                // "43" not last → "③-". Beyond 18 three blanks replace the digit, yet the hyphen
                // is still added.
                text = position <= 18 ? CircledNumber(position) : "   ";
                if (!last) text += "-";
            }
        }
    }
    // Applied last, so the tags enclose any hyphen: "05", bold, not last → "<B> 5-</B>".
    if (bold) text = "<B>" + text + "</B>";
    return text;
}

// Returns string literals with static storage, so the pointer stays valid; every value other than
// 31 to 35 gives nullptr, which must be tested before use.
const char* AccidentText(int finish) {
    switch (finish) {
        case 31:
            return "落馬";
        case 32:
            return "失格";
        case 33:
            return "中止";
        case 34:
            return "取消";
        case 35:
            return "除外";
        default:
            return nullptr;
    }
}

}  // namespace lunavel
