#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/backtest.h"

// The backtest as the user sees it: the filters offered, the table of groups with its texts, the
// lines under it and the table as text for the clipboard and as a CSV file.
namespace lunavel {

// A choice of a range filter: `min` … `max` inclusive, 0 for no bound; the first choice of each
// list ("すべて") filters nothing.
struct RangeChoice {
    std::string_view label;
    int min = 0;
    int max = 0;
};

// The distance bands offered: すべて, 1400m以下, 1401〜1800m, 1801〜2200m, 2201m以上.
std::span<const RangeChoice> DistanceBands();
// The popularity bands offered: すべて, 1番人気, 2番人気, 3番人気, 1〜3番人気, 4〜5番人気,
// 6〜9番人気, 10番人気以下.
std::span<const RangeChoice> PopularityBands();
// The field-size bands offered: すべて, 8頭以下, 9〜12頭, 13〜15頭, 16頭以上.
std::span<const RangeChoice> RunnersBands();
// The race classes offered (the race's condition text): 新馬, 未勝利, 500万, 1000万, 1600万, オープン.
std::span<const std::string_view> ClassChoices();
// The goings, running styles and distance changes offered: the query's keys (kGoingKeys …).
std::span<const std::string_view> GoingChoices();
std::span<const std::string_view> StyleChoices();
std::span<const std::string_view> ChangeChoices();
// The frames offered, index as BacktestQuery::frame: すべて, 1枠 … 8枠.
std::span<const std::string_view> FrameLabels();
// The JRA courses by name, in code order (京都, 阪神 … 函館).
std::vector<std::string> CourseChoices();
// The groupings offered, in the order of BacktestGrouping, and their labels: 印, タイプ, 競馬場, 月,
// 人気, 馬場, 頭数, 枠, 脚質, 距離変化, 騎手, 調教師, 年.
std::span<const std::string_view> GroupingLabels();
// The surfaces offered, index 1 芝, 2 ダ, 3 障 as BacktestQuery::surface (0 すべて).
std::span<const std::string_view> SurfaceLabels();

// The columns of the window's table.
enum class BacktestColumn {
    Key,
    Runs,
    Wins,
    Second,
    Third,
    WinRate,
    Top3Rate,
    Return,
    ReturnWithoutBest,
    LosingStreak,
    Drawdown,
    NoOdds,
};
// The return's runs are its cell's "n=": no column of their own, so that the table fits the
// window's first width (the CSV keeps them).
inline constexpr int kBacktestColumns = 12;

// From this many groups compared on, the window warns against reading the best of them as an edge.
inline constexpr int kManyGroups = 10;

// An interval level in percent as the user reads it: "95", "98.8", "99.98" (never rounded up to
// "100").
std::string LevelText(double level);

// The heading of a column: 区分, 出走, 1着, 2着, 3着, 勝率 (95%区間), 複勝率 (95%区間),
// 回収率 (95%区間), then in two lines 最高配当を / 除く回収率, 最長連敗 / (レース), 最大ドローダウン /
// (円・購入額比), then オッズなし; the intervals' headings name `intervalLevel`
// (LevelText).
std::string BacktestHeading(BacktestColumn column, double intervalLevel = 95.0);

// A cell of the table. A rate or return says its interval and the runs it rests on:
// "21.3% (15.2–28.9) n=150"; 2着 and 3着 count among the runs whose finish is known. The risk
// cells: "72.4%", "23", "12,300円 (8.2%)"; "—" without return runs.
std::string BacktestCellText(const BacktestGroup& group, BacktestColumn column);

// The tip of a cell, "" for most: the return without the best payout names that payout
// ("いちばん大きな払戻 3,450円 の1回を除いた回収率").
std::string BacktestCellTip(const BacktestGroup& group, BacktestColumn column);

// The rows of the table: the groups in their order, then the total of the query ("全体") when
// there are any.
std::vector<const BacktestGroup*> BacktestTableGroups(const BacktestResult& result);

// The line under the table on the groups compared: "12群を比較: 区間は12群まとめて95%（各群は
// 99.6%）"; "" for a single group.
std::string ComparisonText(const BacktestResult& result);

// From kManyGroups groups compared on, a warning that the best of many groups looks good by chance
// alone; "" otherwise.
std::string ManyGroupsWarning(const BacktestResult& result);

// The line of the proposed tickets' hits: "馬連 12.5% (5/40レース)　馬単 …"; each kind says the
// races it rests on; a kind without races reads "—".
std::string TicketHitsText(const BacktestResult& result);

// The line of runners without a known result: "結果の分からない出走: 123頭".
std::string UnknownRunnersText(const BacktestResult& result);

// What the window says in place of the table and pictures, or "" when there are figures to show:
// no stored day (dayCount 0), a results database that has not taken in the stored days yet
// (`resultsBuilt` false: the first update was stopped, or none has run), a period whose runners
// have no known result yet, or no runner that passes the filters.
std::string BacktestEmptyMessage(const BacktestResult& result, int dayCount, bool resultsBuilt = true);

// The table as rows of plain values, the heading row first, then BacktestTableGroups: 区分, 出走,
// 1着, 2着, 3着, 着順判明, 勝率(%), its lower and upper bound, 複勝率(%) and bounds, 回収率(%) and
// bounds, 回収対象, オッズなし, 最高配当を除く回収率(%), 最長連敗(レース), 最大ドローダウン(円),
// 最大ドローダウン(%), 最高配当(円), 区間の水準(%). Rates with one decimal.
std::vector<std::vector<std::string>> BacktestTableRows(const BacktestResult& result);

// The rows joined by TAB, each line ended with LF (UTF-8), for the clipboard.
std::string BacktestTabText(const BacktestResult& result);

// The rows as a CSV file's bytes: fields with a comma, quote or line break quoted (quotes doubled),
// CP932, CR LF after every line.
std::string BacktestCsvBytes(const BacktestResult& result);

// The proposed file name of the CSV file: "成績検証_<from>-<to>.csv" (the query's dates; "" left out).
std::string ProposedBacktestFileName(const BacktestQuery& query);

}  // namespace lunavel
