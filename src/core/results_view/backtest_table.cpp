/*
 * Turns a BacktestResult into what the user reads: the fixed filter choices, the window table's
 * headings, cells and tips, the lines under the table, and the table as clipboard text or CSV
 * bytes. BacktestTableGroups picks the rows (the groups, then the total), and both the window
 * cells and BacktestTableRows walk that same list. BacktestTabText and BacktestCsvBytes differ
 * only in how they join BacktestTableRows, so a column added there reaches both outputs. LevelText
 * formats the interval level in the same way for the headings, the comparison line and the CSV's
 * level column.
 */
#include "core/results_view/backtest_table.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/fileio.h"
#include "core/text/codes.h"
#include "core/text/cp932.h"

namespace lunavel {

namespace {

// Each band is min … max inclusive, with 0 meaning no bound; the first entry, 0 to 0, filters
// nothing.
constexpr std::array kDistanceBands{
    RangeChoice{"すべて", 0, 0},
    RangeChoice{"1400m以下", 0, 1400},
    RangeChoice{"1401〜1800m", 1401, 1800},
    RangeChoice{"1801〜2200m", 1801, 2200},
    RangeChoice{"2201m以上", 2201, 0},
};

constexpr std::array kPopularityBands{
    RangeChoice{"すべて", 0, 0},     RangeChoice{"1番人気", 1, 1},       RangeChoice{"2番人気", 2, 2},
    RangeChoice{"3番人気", 3, 3},    RangeChoice{"1〜3番人気", 1, 3},    RangeChoice{"4〜5番人気", 4, 5},
    RangeChoice{"6〜9番人気", 6, 9}, RangeChoice{"10番人気以下", 10, 0},
};

// Fixed bands, so that no choice can make a reversed range.
constexpr std::array kRunnersBands{
    RangeChoice{"すべて", 0, 0},     RangeChoice{"8頭以下", 0, 8},   RangeChoice{"9〜12頭", 9, 12},
    RangeChoice{"13〜15頭", 13, 15}, RangeChoice{"16頭以上", 16, 0},
};

// Only the frame and surface lists below start with "すべて", so their index can match the query's
// value with 0 meaning all.
constexpr std::array<std::string_view, 6> kClasses{"新馬", "未勝利", "500万", "1000万", "1600万", "オープン"};
constexpr std::array<std::string_view, 9> kFrames{"すべて", "1枠", "2枠", "3枠", "4枠",
                                                  "5枠",    "6枠", "7枠", "8枠"};
constexpr std::array<std::string_view, 13> kGroupings{
    "印", "タイプ", "競馬場", "月", "人気", "馬場", "頭数", "枠", "脚質", "距離変化", "騎手", "調教師", "年"};
constexpr std::array<std::string_view, 4> kSurfaces{"すべて", "芝", "ダ", "障"};

std::string Fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Yen with a comma every three digits: "12,300円".
std::string YenText(long long yen) {
    // The sign is taken off before grouping, so the commas count digits only; "-" is put back in
    // front at the end.
    std::string digits = std::to_string(yen < 0 ? -yen : yen);
    // Commas are inserted from the right so that earlier positions stay valid. For 1234567: size
    // 7, a comma at 4 gives "1234,567", then one at 1 gives "1,234,567". A text of three digits or
    // fewer gets no comma.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return (yen < 0 ? "-" : "") + digits + "円";
}

std::string RateText(double rate, const Interval& ci, int n) {
    // With no runs, the rate and interval are not shown at all, whatever they hold.
    if (n == 0) return "— n=0";
    return Fixed1(rate) + "% (" + Fixed1(ci.lo) + "–" + Fixed1(ci.hi) + ") n=" + std::to_string(n);
}

std::string CsvField(const std::string& text) {
    // Fields without a comma, quote or line break pass through unchanged. Otherwise the field is
    // wrapped in quotes and each quote is doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// These return spans over the static tables, so they stay valid for the whole program.
std::span<const RangeChoice> DistanceBands() {
    return kDistanceBands;
}

std::span<const RangeChoice> PopularityBands() {
    return kPopularityBands;
}

std::span<const RangeChoice> RunnersBands() {
    return kRunnersBands;
}

std::span<const std::string_view> ClassChoices() {
    return kClasses;
}

std::span<const std::string_view> GoingChoices() {
    return kGoingKeys;
}

std::span<const std::string_view> StyleChoices() {
    return kStyleKeys;
}

std::span<const std::string_view> ChangeChoices() {
    return kChangeKeys;
}

std::span<const std::string_view> FrameLabels() {
    return kFrames;
}

// Builds the ten two-digit codes "00" to "09" in order and asks CourseName for each code's name.
std::vector<std::string> CourseChoices() {
    std::vector<std::string> names;
    for (int code = 0; code <= 9; ++code)
        names.push_back(CourseName("0" + std::to_string(code)));
    return names;
}

std::span<const std::string_view> GroupingLabels() {
    return kGroupings;
}

std::span<const std::string_view> SurfaceLabels() {
    return kSurfaces;
}

std::string LevelText(double level) {
    // Whole levels print with no decimals: 95.0 gives "95".
    if (std::fabs(level - std::round(level)) < 1e-9)
        return std::to_string(static_cast<int>(std::lround(level)));
    // As few decimals as tell the level, but never one rounded up to 100: a 99.98% interval is
    // not a certain one.
    char text[32];
    // Tries 1 to 4 decimals and keeps the first text below 100. For 98.76 the first try, "98.8",
    // is kept. For 99.98, "100.0" is rejected and "99.98" is kept.
    for (int decimals = 1; decimals <= 4; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, level);
        if (std::strtod(text, nullptr) < 100.0) return text;
    }
    // Reached only when even four decimals round to 100, for example 99.99999, so the text is
    // clipped to "99.9999".
    return "99.9999";
}

std::string BacktestHeading(BacktestColumn column, double intervalLevel) {
    // Built for every column, but only the three rate columns append it.
    const std::string interval = " (" + LevelText(intervalLevel) + "%区間)";
    switch (column) {
        case BacktestColumn::Key:
            return "区分";
        case BacktestColumn::Runs:
            return "出走";
        case BacktestColumn::Wins:
            return "1着";
        case BacktestColumn::Second:
            return "2着";
        case BacktestColumn::Third:
            return "3着";
        case BacktestColumn::WinRate:
            return "勝率" + interval;
        case BacktestColumn::Top3Rate:
            return "複勝率" + interval;
        case BacktestColumn::Return:
            return "回収率" + interval;
        // Two lines: the cells below are short, and the table must fit the window's width.
        case BacktestColumn::ReturnWithoutBest:
            return "最高配当を\n除く回収率";
        case BacktestColumn::LosingStreak:
            return "最長連敗\n(レース)";
        case BacktestColumn::Drawdown:
            return "最大ドローダウン\n(円・購入額比)";
        case BacktestColumn::NoOdds:
            return "オッズなし";
    }
    // Reached only for a value outside the enum's listed columns.
    return {};
}

std::string BacktestCellText(const BacktestGroup& group, BacktestColumn column) {
    switch (column) {
        case BacktestColumn::Key:
            return group.key;
        case BacktestColumn::Runs:
            return std::to_string(group.winRuns);
        case BacktestColumn::Wins:
            return std::to_string(group.wins);
        case BacktestColumn::Second:
            // 2着 and 3着 are differences of the cumulative top counts (top2 − top1, top3 − top2),
            // so they come from the runs whose finish is known.
            return std::to_string(group.top2 - group.top1);
        case BacktestColumn::Third:
            return std::to_string(group.top3 - group.top2);
        case BacktestColumn::WinRate:
            return RateText(group.winRate, group.winRateCI, group.winRuns);
        case BacktestColumn::Top3Rate:
            // Each rate rests on its own run count: win rate on winRuns, top-3 rate on finishRuns,
            // return on returnRuns.
            return RateText(group.top3Rate, group.top3RateCI, group.finishRuns);
        case BacktestColumn::Return:
            return RateText(group.returnPct, group.returnCI, group.returnRuns);
        case BacktestColumn::ReturnWithoutBest:
            return group.returnRuns == 0 ? "—" : Fixed1(group.returnWithoutBest) + "%";
        case BacktestColumn::LosingStreak:
            return group.returnRuns == 0 ? "—" : std::to_string(group.longestLosingStreak);
        case BacktestColumn::Drawdown:
            // The risk cells all show "—" when no run has a return, so zeros are not read as
            // measured values.
            if (group.returnRuns == 0) return "—";
            return YenText(group.maxDrawdown) + " (" + Fixed1(group.maxDrawdownPct) + "%)";
        case BacktestColumn::NoOdds:
            return std::to_string(group.noOdds);
    }
    return {};
}

std::string BacktestCellTip(const BacktestGroup& group, BacktestColumn column) {
    // Only the return-without-best cell has a tip, and only when it has return runs.
    if (column != BacktestColumn::ReturnWithoutBest || group.returnRuns == 0) return {};
    // A best payout of 0 means there was no hit, so nothing was left out.
    if (group.bestPayout == 0) return "的中がないため、除く配当はありません";
    return "いちばん大きな払戻 " + YenText(group.bestPayout) + " の1回を除いた回収率";
}

// The pointers point into `result`, so they stay valid only as long as that result lives and its
// groups are not changed.
std::vector<const BacktestGroup*> BacktestTableGroups(const BacktestResult& result) {
    std::vector<const BacktestGroup*> rows;
    for (const BacktestGroup& g : result.groups)
        rows.push_back(&g);
    // The total row is added only after at least one group, so an empty result gives no rows at
    // all.
    if (!rows.empty()) rows.push_back(&result.total);
    return rows;
}

std::string ComparisonText(const BacktestResult& result) {
    // A single comparison, or none, gives no line.
    if (result.comparisons < 2) return {};
    const std::string n = std::to_string(result.comparisons);
    return n + "群を比較: 区間は" + n + "群まとめて95%（各群は" + LevelText(result.intervalLevel) +
           "%）の幅にしてあります。";
}

std::string ManyGroupsWarning(const BacktestResult& result) {
    if (result.comparisons < kManyGroups) return {};
    return "群が多いほど、偶然だけで良く見える群が出ます。いちばん良い群を、それだけで狙い目と読まないで"
           "ください。";
}

std::string TicketHitsText(const BacktestResult& result) {
    // The kinds are listed in a fixed order, and each one begins with a full-width space,
    // including the first after the colon.
    const std::array<std::pair<const char*, const TicketHits*>, 4> kinds{{{"馬連", &result.quinella},
                                                                          {"馬単", &result.exacta},
                                                                          {"3連複", &result.trio},
                                                                          {"3連単", &result.trifecta}}};
    std::string text = "買い目の的中率:";
    for (const auto& [name, hits] : kinds) {
        text += "　";
        text += name;
        text += " ";
        // A kind with no races reads "—" instead of a rate with a zero count.
        if (hits->races == 0) {
            text += "—";
            continue;
        }
        text += Fixed1(hits->rate) + "% (" + std::to_string(hits->hits) + "/" + std::to_string(hits->races) +
                "レース)";
    }
    return text;
}

std::string UnknownRunnersText(const BacktestResult& result) {
    return "結果の分からない出走: " + std::to_string(result.unknown) + "頭";
}

std::string BacktestEmptyMessage(const BacktestResult& result, int dayCount, bool resultsBuilt) {
    // The checks run in order: no stored days, then no results database, then figures present. So
    // the message about unknown results shows only when no group passes.
    if (dayCount == 0)
        return "検証する開催日がありません。開催日を取り込むと、後の開催日から結果が分かります。";
    // An empty database knows no runner at all: "no runner passes" would be a claim it cannot make.
    if (!resultsBuilt)
        return "成績のデータベースがまだできていないため、成績は分かりません。更新すると、取り込んだ開催日"
               "から作ります。";
    // Any group at all means there is a table to show, even if some runners are still unknown.
    if (!result.groups.empty()) return {};
    if (result.unknown > 0)
        return "この期間の出走馬の結果はまだ分かりません。後の開催日を取り込むと分かります（結果の分からない"
               "出走: " +
               std::to_string(result.unknown) + "頭）。";
    return "条件に合う出走がありません。";
}

std::vector<std::vector<std::string>> BacktestTableRows(const BacktestResult& result) {
    // New columns go at the end: spreadsheets made from earlier files keep their columns.
    std::vector<std::vector<std::string>> rows{{"区分",
                                                "出走",
                                                "1着",
                                                "2着",
                                                "3着",
                                                "着順判明",
                                                "勝率(%)",
                                                "勝率下限(%)",
                                                "勝率上限(%)",
                                                "複勝率(%)",
                                                "複勝率下限(%)",
                                                "複勝率上限(%)",
                                                "回収率(%)",
                                                "回収率下限(%)",
                                                "回収率上限(%)",
                                                "回収対象",
                                                "オッズなし",
                                                "最高配当を除く回収率(%)",
                                                "最長連敗(レース)",
                                                "最大ドローダウン(円)",
                                                "最大ドローダウン(%)",
                                                "最高配当(円)",
                                                "区間の水準(%)"}};
    // Computed once; every row, the total included, repeats the same level in its last column.
    const std::string level = LevelText(result.intervalLevel);
    for (const BacktestGroup* group : BacktestTableGroups(result)) {
        const BacktestGroup& g = *group;
        // 23 values in the heading's order. Unlike the window cells, these are raw numbers
        // (drawdown without commas or 円) and show no "—" for zero runs.
        rows.push_back({g.key,
                        std::to_string(g.winRuns),
                        std::to_string(g.wins),
                        std::to_string(g.top2 - g.top1),
                        std::to_string(g.top3 - g.top2),
                        std::to_string(g.finishRuns),
                        Fixed1(g.winRate),
                        Fixed1(g.winRateCI.lo),
                        Fixed1(g.winRateCI.hi),
                        Fixed1(g.top3Rate),
                        Fixed1(g.top3RateCI.lo),
                        Fixed1(g.top3RateCI.hi),
                        Fixed1(g.returnPct),
                        Fixed1(g.returnCI.lo),
                        Fixed1(g.returnCI.hi),
                        std::to_string(g.returnRuns),
                        std::to_string(g.noOdds),
                        Fixed1(g.returnWithoutBest),
                        std::to_string(g.longestLosingStreak),
                        std::to_string(g.maxDrawdown),
                        Fixed1(g.maxDrawdownPct),
                        std::to_string(g.bestPayout),
                        level});
    }
    return rows;
}

std::string BacktestTabText(const BacktestResult& result) {
    std::string text;
    for (const std::vector<std::string>& row : BacktestTableRows(result)) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            // No quoting here; fields are joined by TAB as they are.
            if (i > 0) text += '\t';
            text += row[i];
        }
        text += '\n';
    }
    return text;
}

std::string BacktestCsvBytes(const BacktestResult& result) {
    std::vector<std::string> lines;
    for (const std::vector<std::string>& row : BacktestTableRows(result)) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) line += ',';
            // Quoting is done on the UTF-8 text. Each line is then converted to CP932 on its own
            // and joined by JoinCrLf.
            line += CsvField(row[i]);
        }
        lines.push_back(EncodeCp932(line));
    }
    return JoinCrLf(lines);
}

std::string ProposedBacktestFileName(const BacktestQuery& query) {
    std::string name = "成績検証";
    // The date part is added when either date is set. With only `from` set, the name ends in
    // "-.csv"; with neither, it is just "成績検証.csv".
    if (!query.from.empty() || !query.to.empty()) name += "_" + query.from + "-" + query.to;
    return name + ".csv";
}

}  // namespace lunavel
