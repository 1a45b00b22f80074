#include "core/results/backtest.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "core/error.h"
#include "core/results/results_db.h"
#include "core/results/results_store.h"
#include "core/results/sqlite.h"
#include "core/text/codes.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

constexpr int kResamples = 2000;
// Means below this are drawn from a table; above, by Hormann's PTRS.
constexpr int kSmallMean = 16;
constexpr std::uint64_t kRandomStart = 0x4C756E6176656CULL;

// splitmix64: small, fast and the same on every platform, so an interval is the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t start) : state_(start) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // A Poisson draw: inversion for small means, Hörmann's PTRS above.
    int Poisson(double mean) {
        if (mean < 10.0) {
            const double u = Uniform();
            double p = std::exp(-mean);
            double f = p;
            int k = 0;
            while (u > f && k < 1000) {
                ++k;
                p *= mean / k;
                f += p;
            }
            return k;
        }
        const double slam = std::sqrt(mean);
        const double loglam = std::log(mean);
        const double b = 0.931 + 2.53 * slam;
        const double a = -0.059 + 0.02483 * b;
        const double invalpha = 1.1239 + 1.1328 / (b - 3.4);
        const double vr = 0.9277 - 3.6224 / (b - 2);
        for (;;) {
            const double u = Uniform() - 0.5;
            const double v = Uniform();
            const double us = 0.5 - std::fabs(u);
            const double k = std::floor((2 * a / us + b) * u + mean + 0.43);
            if (us >= 0.07 && v <= vr) return static_cast<int>(k);
            if (k < 0 || (us < 0.013 && v > us)) continue;
            if (std::log(v) + std::log(invalpha) - std::log(a / (us * us) + b) <=
                -mean + k * loglam - std::lgamma(k + 1))
                return static_cast<int>(k);
        }
    }

private:
    std::uint64_t state_;
};

// The quantile of the standard normal distribution at p (0 < p < 1), by bisection on erfc: a few
// dozen steps to the precision of a double, and the same everywhere.
double NormalQuantile(double p) {
    double lo = -40.0, hi = 40.0;
    for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
        const double mid = 0.5 * (lo + hi);
        (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double Percent(long long part, long long whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

std::uint64_t KeyHash(std::string_view key) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

// A race's return runs and what they paid, for the bootstrap: races of the same pair are one class.
struct RaceReturn {
    int runs = 0;
    long long paid = 0;
    bool operator<(const RaceReturn& o) const { return runs != o.runs ? runs < o.runs : paid < o.paid; }
};

// Cumulative Poisson probabilities for the small integer means of the bootstrap, as thresholds
// on a 64-bit random number (the last one takes everything above), computed once.
const std::vector<std::vector<std::uint64_t>>& PoissonTables() {
    static const std::vector<std::vector<std::uint64_t>> tables = [] {
        std::vector<std::vector<std::uint64_t>> t(kSmallMean);
        for (int mean = 1; mean < kSmallMean; ++mean) {
            double p = std::exp(-static_cast<double>(mean));
            double f = p;
            for (int k = 0; k < 200 && f < 1.0 - 1e-15; ++k) {
                t[static_cast<std::size_t>(mean)].push_back(static_cast<std::uint64_t>(std::ldexp(f, 64)));
                p *= static_cast<double>(mean) / (k + 1);
                f += p;
            }
            t[static_cast<std::size_t>(mean)].push_back(UINT64_MAX);
        }
        return t;
    }();
    return tables;
}

// Poisson(1) by a 16-bit random number: cell i holds the draw whose cumulative probability first
// passes the cell's middle, so each value takes its probability to within 1/65,536.
const std::vector<std::uint8_t>& PoissonOneTable() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(65536);
        const std::vector<std::uint64_t>& cdf = PoissonTables()[1];
        std::size_t k = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double middle = (static_cast<double>(i) + 0.5) / 65536.0;
            while (k + 1 < cdf.size() && std::ldexp(static_cast<double>(cdf[k]), -64) < middle)
                ++k;
            t[i] = static_cast<std::uint8_t>(k);
        }
        return t;
    }();
    return table;
}

// The interval of the return by resampling races: each race's weight is a Poisson(1) draw (the
// Poisson bootstrap). Races of equal runs and payout form a class; a large class takes one
// Poisson(count) draw, so the cost follows the number of different races more than of races.
Interval BootstrapReturn(const std::map<RaceReturn, int>& classes, const std::string& key, double level) {
    if (classes.empty()) return {};
    // The races of small classes in a compact array of their own, one Poisson(1) draw each: the
    // inner loop reads 8 bytes a race. Payouts are in 10 yen (odds in tenths × 10 yen).
    struct Single {
        std::int32_t runs, paid;
    };
    struct Class {
        long long runs, paid;
        int count;
        const std::uint64_t* table;
    };
    std::vector<Single> singles;
    std::vector<Class> others;
    for (const auto& [race, count] : classes) {
        if (count < kSmallMean && race.paid / 10 <= INT32_MAX && race.runs <= INT32_MAX) {
            // Poisson(count) is the sum of `count` Poisson(1) draws: a few table looks cost less
            // than a walk along the distribution, whose branches a random draw keeps mispredicting.
            for (int k = 0; k < count; ++k)
                singles.push_back(
                    {static_cast<std::int32_t>(race.runs), static_cast<std::int32_t>(race.paid / 10)});
        } else {
            others.push_back(
                {race.runs, race.paid, count,
                 count < kSmallMean ? PoissonTables()[static_cast<std::size_t>(count)].data() : nullptr});
        }
    }
    // Pad to whole groups of four with races that weigh nothing.
    while (singles.size() % 4 != 0)
        singles.push_back({0, 0});
    Random random(kRandomStart ^ KeyHash(key));
    const std::uint8_t* poisson1 = PoissonOneTable().data();
    std::vector<double> values;
    values.reserve(kResamples);
    for (int i = 0; i < kResamples; ++i) {
        long long runs = 0;
        long long paid10 = 0;
        // Each single race's Poisson(1) draw is one look into a table of 65,536 cells, four draws
        // from each random number.
        for (std::size_t j = 0; j < singles.size(); j += 4) {
            std::uint64_t bits = random.Next();
            for (std::size_t k = 0; k < 4; ++k) {
                const long long w = poisson1[bits & 0xffff];
                bits >>= 16;
                runs += w * singles[j + k].runs;
                paid10 += w * singles[j + k].paid;
            }
        }
        long long paid = paid10 * 10;
        for (const Class& c : others) {
            long long w = 0;
            if (c.table != nullptr) {
                // The table ends in the largest number, so the walk always stops.
                const std::uint64_t u = random.Next();
                while (u > c.table[w])
                    ++w;
            } else {
                w = random.Poisson(c.count);
            }
            runs += w * c.runs;
            paid += w * c.paid;
        }
        if (runs > 0) values.push_back(Percent(paid, runs * 100));
    }
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(std::floor(q * static_cast<double>(values.size() - 1) + 0.5));
        return values[std::min(i, values.size() - 1)];
    };
    const double tail = (100.0 - level) / 200.0;
    return {at(tail), at(1.0 - tail)};
}

// A run's key of kMarkKeys in SQL.
constexpr const char* kMarkKeySql =
    "CASE WHEN mark = 1 THEN '◎' WHEN mark = 2 THEN '○' WHEN mark BETWEEN 3 AND 6 THEN '△' ELSE '無印' END";

// How each grouping names a run's group in SQL, over the columns of the view `run`; a fixed text
// of the program's own, never the user's.
const char* KeySql(BacktestGrouping by) {
    switch (by) {
        case BacktestGrouping::Mark:
            return kMarkKeySql;
        case BacktestGrouping::Type:
            return "CASE WHEN type IN ('SS', 'S', 'M', 'D') THEN type ELSE 'なし' END";
        case BacktestGrouping::Course:
            return "course";
        case BacktestGrouping::Month:
            return "printf('%04d-%02d', date / 10000, date / 100 % 100)";
        case BacktestGrouping::Popularity:
            return "CASE WHEN popularity <= 0 THEN 'なし' WHEN popularity <= 3 THEN CAST(popularity AS TEXT) "
                   "WHEN popularity <= 5 THEN '4-5' WHEN popularity <= 9 THEN '6-9' ELSE '10-' END";
        case BacktestGrouping::Going:
            return "CASE going WHEN 0 THEN '良' WHEN 1 THEN '稍' WHEN 2 THEN '重' WHEN 3 THEN '不' ELSE "
                   "'なし' END";
        case BacktestGrouping::Runners:
            return "CAST(runners AS TEXT)";
        case BacktestGrouping::Frame:
            return "CASE WHEN frame BETWEEN 1 AND 8 THEN CAST(frame AS TEXT) ELSE 'なし' END";
        case BacktestGrouping::Style:
            return "CASE WHEN style IN ('逃げ', '先行', '差し', '追込') THEN style ELSE 'なし' END";
        case BacktestGrouping::Change:
            return "CASE WHEN change IN ('同距離', '短縮', '延長', '別ﾄﾗｯｸ') THEN change ELSE 'なし' END";
        case BacktestGrouping::Jockey:
            return "CASE WHEN jockey <> '' THEN jockey ELSE 'なし' END";
        case BacktestGrouping::Trainer:
            return "CASE WHEN trainer <> '' THEN trainer ELSE 'なし' END";
        case BacktestGrouping::Year:
            return "CAST(date / 10000 AS TEXT)";
    }
    return "''";
}

int GoingCode(std::string_view going) {
    for (int i = 0; i < 4; ++i)
        if (going == kGoingKeys[i]) return i;
    return -1;
}

// The filters of a query as SQL over the columns the view `run` shares with the table `race`
// (`runners` false) or over all of the view's, and the values to bind, in the order of their
// parameters. Only the filters the query sets are written: a condition that lets every row through
// would still cost its evaluation on every runner. Each condition is a fixed text of the program's
// own; every value is bound.
struct FilterSql {
    std::string where;
    std::vector<std::variant<int, std::string>> values;

    void Add(const char* condition, std::variant<int, std::string> value) {
        where += " AND ";
        where += condition;
        values.push_back(std::move(value));
    }
    void Bind(sqlite::Statement& st) const {
        for (std::size_t i = 0; i < values.size(); ++i)
            std::visit([&](const auto& v) { st.Bind(static_cast<int>(i) + 1, v); }, values[i]);
    }
};

FilterSql Filters(const BacktestQuery& query, bool runners) {
    FilterSql f;
    f.where = "date BETWEEN ?1 AND ?2";
    f.values = {query.from.empty() ? 0 : ParseDecimalInt(query.from).value_or(0),
                query.to.empty() ? 99999999 : ParseDecimalInt(query.to).value_or(99999999)};
    std::string course = query.course;
    if (!course.empty() && !(course.size() == 2 && AllDigits(course))) course = CourseCodeOf(course);
    // The parameter of each condition is the next one: "?" numbers itself after the one before.
    if (!course.empty()) f.Add("course = ?", course);
    if (query.surface != 0) f.Add("surface = ?", query.surface);
    if (query.minDistance > 0) f.Add("distance >= ?", query.minDistance);
    if (query.maxDistance > 0) f.Add("distance <= ?", query.maxDistance);
    if (!query.raceClass.empty()) f.Add("class = ?", query.raceClass);
    if (!query.going.empty()) f.Add("going = ?", GoingCode(query.going));
    if (query.minRunners > 0) f.Add("runners >= ?", query.minRunners);
    if (query.maxRunners > 0) f.Add("runners <= ?", query.maxRunners);
    if (!runners) return f;
    static const std::string markIs = std::string(kMarkKeySql) + " = ?";
    if (query.frame > 0) f.Add("frame = ?", query.frame);
    if (!query.type.empty()) f.Add("type = ?", query.type);
    if (!query.mark.empty()) f.Add(markIs.c_str(), query.mark);
    if (query.minPopularity > 0) f.Add("popularity <> 0 AND popularity >= ?", query.minPopularity);
    if (query.maxPopularity > 0) f.Add("popularity <> 0 AND popularity <= ?", query.maxPopularity);
    if (!query.style.empty()) f.Add("style = ?", query.style);
    if (!query.change.empty()) f.Add("change = ?", query.change);
    if (!query.jockey.empty()) f.Add("jockey = ?", query.jockey);
    if (!query.trainer.empty()) f.Add("trainer = ?", query.trainer);
    return f;
}

// The rank of a key in its grouping's order; keys of the same rank go by their sort key.
int KeyRank(BacktestGrouping by, const std::string& key) {
    static constexpr std::string_view types[] = {"SS", "S", "M", "D"};
    static constexpr std::string_view bands[] = {"1", "2", "3", "4-5", "6-9", "10-"};
    // The key's place in its list; なし (and anything else) after the list.
    const auto rank = [&](const auto& keys) {
        const auto at = std::find(std::begin(keys), std::end(keys), key);
        return static_cast<int>(at - std::begin(keys));
    };
    switch (by) {
        case BacktestGrouping::Mark:
            return rank(kMarkKeys);
        case BacktestGrouping::Type:
            return rank(types);
        case BacktestGrouping::Popularity:
            return rank(bands);
        case BacktestGrouping::Going:
            return rank(kGoingKeys);
        case BacktestGrouping::Style:
            return rank(kStyleKeys);
        case BacktestGrouping::Change:
            return rank(kChangeKeys);
        case BacktestGrouping::Runners:
        case BacktestGrouping::Frame:
            // Numbers in their order, なし last.
            return key == "なし" ? 1000 : ParseDecimalInt(key).value_or(999);
        default:
            return 0;
    }
}

// One race's runs of a group.
struct RaceRuns {
    int runs = 0;  // counted runs
    int wins = 0;
    int placed = 0;  // counted runs whose finish the runner's own record tells
    int top1 = 0;
    int top2 = 0;
    int top3 = 0;
    int staked = 0;  // counted runs with listed odds
    long long paid = 0;
    long long best = 0;  // the largest payout of one run
    int unknown = 0;

    // Adds another group's runs of the same race: the race's runs of every group together.
    RaceRuns& operator+=(const RaceRuns& r) {
        runs += r.runs;
        wins += r.wins;
        placed += r.placed;
        top1 += r.top1;
        top2 += r.top2;
        top3 += r.top3;
        staked += r.staked;
        paid += r.paid;
        best = std::max(best, r.best);
        unknown += r.unknown;
        return *this;
    }
};

// A group's figures as its races come in, oldest first.
struct GroupWork {
    BacktestGroup group;
    std::string sortKey;
    std::map<RaceReturn, int> classes;
    long long paid = 0;
    long long balance = 0;  // yen: paid back less staked so far
    long long peak = 0;     // the best balance so far (0 before the first race)
    int streak = 0;         // races in a row without a payout
    struct Day {
        int runs = 0;
        long long paid = 0;
        long long drawdown = 0;  // at the day's end
    };
    std::map<int, Day> byDay;  // date → the series

    void Add(int date, const RaceRuns& r) {
        BacktestGroup& g = group;
        g.winRuns += r.runs;
        g.wins += r.wins;
        g.finishRuns += r.placed;
        g.top1 += r.top1;
        g.top2 += r.top2;
        g.top3 += r.top3;
        g.returnRuns += r.staked;
        g.noOdds += r.runs - r.staked;
        if (r.staked == 0) return;
        ++classes[{r.staked, r.paid}];
        paid += r.paid;
        balance += r.paid - 100LL * r.staked;
        peak = std::max(peak, balance);
        g.maxDrawdown = std::max(g.maxDrawdown, peak - balance);
        streak = r.paid > 0 ? 0 : streak + 1;
        g.longestLosingStreak = std::max(g.longestLosingStreak, streak);
        g.bestPayout = std::max(g.bestPayout, r.best);
        Day& day = byDay[date];
        day.runs += r.staked;
        day.paid += r.paid;
        day.drawdown = peak - balance;
    }

    // The rates, intervals at `level` percent and the return, from the counts.
    void Finish(double level) {
        BacktestGroup& b = group;
        b.winRate = Percent(b.wins, b.winRuns);
        b.winRateCI = WilsonInterval(b.wins, b.winRuns, level);
        b.top3Rate = Percent(b.top3, b.finishRuns);
        b.top3RateCI = WilsonInterval(b.top3, b.finishRuns, level);
        const long long staked = 100LL * b.returnRuns;
        b.returnPct = Percent(paid, staked);
        b.returnCI = BootstrapReturn(classes, b.key, level);
        b.maxDrawdownPct = Percent(b.maxDrawdown, staked);
        // The one best bet left out, its stake with it.
        b.returnWithoutBest = Percent(paid - b.bestPayout, staked - (b.bestPayout > 0 ? 100 : 0));
    }
};

struct RaceTickets {
    std::string tickets;
    int first[3] = {0, 0, 0};
    int known[3] = {0, 0, 0};  // how many runners are known at each of the first three places
};

bool HasTicket(std::string_view list, std::string_view ticket) {
    for (std::size_t i = 0; i + 6 <= list.size(); i += 7)
        if (list.substr(i, 6) == ticket) return true;
    return false;
}

std::string Two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

void CountTickets(const RaceTickets& race, BacktestResult& out) {
    for (int i = 0; i < 3; ++i)
        if (race.known[i] != 1) return;
    ++out.ticketRaces;
    std::vector<std::string_view> lists;
    std::string_view rest = race.tickets;
    for (int i = 0; i < 4; ++i) {
        const std::size_t semi = rest.find(';');
        lists.push_back(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    const int a = race.first[0], b = race.first[1], c = race.first[2];
    const auto count = [](TicketHits& hits, std::string_view list, const std::string& ticket) {
        if (list.empty()) return;
        ++hits.races;
        if (HasTicket(list, ticket)) ++hits.hits;
    };
    count(out.quinella, lists[0], Two(std::min(a, b)) + Two(std::max(a, b)) + "00");
    count(out.exacta, lists[1], Two(a) + Two(b) + "00");
    int sorted[3] = {a, b, c};
    std::sort(sorted, sorted + 3);
    count(out.trio, lists[2], Two(sorted[0]) + Two(sorted[1]) + Two(sorted[2]));
    count(out.trifecta, lists[3], Two(a) + Two(b) + Two(c));
}

}  // namespace

Interval WilsonInterval(int successes, int n, double level) {
    if (n <= 0) return {};
    const double z = NormalQuantile(0.5 + level / 200.0);
    const double p = static_cast<double>(successes) / n;
    const double z2 = z * z;
    const double denom = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denom;
    const double half = z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denom;
    return {100.0 * std::max(0.0, centre - half), 100.0 * std::min(1.0, centre + half)};
}

namespace {

struct GroupingEntry {
    BacktestGrouping by;
    const char* name;
};
constexpr GroupingEntry kGroupings[] = {
    {BacktestGrouping::Mark, "mark"},
    {BacktestGrouping::Type, "type"},
    {BacktestGrouping::Course, "course"},
    {BacktestGrouping::Month, "month"},
    {BacktestGrouping::Popularity, "popularity"},
    {BacktestGrouping::Going, "going"},
    {BacktestGrouping::Runners, "runners"},
    {BacktestGrouping::Frame, "frame"},
    {BacktestGrouping::Style, "style"},
    {BacktestGrouping::Change, "change"},
    {BacktestGrouping::Jockey, "jockey"},
    {BacktestGrouping::Trainer, "trainer"},
    {BacktestGrouping::Year, "year"},
};
constexpr BacktestGrouping kAllGroupings[] = {
    BacktestGrouping::Mark,    BacktestGrouping::Type,       BacktestGrouping::Course,
    BacktestGrouping::Month,   BacktestGrouping::Popularity, BacktestGrouping::Going,
    BacktestGrouping::Runners, BacktestGrouping::Frame,      BacktestGrouping::Style,
    BacktestGrouping::Change,  BacktestGrouping::Jockey,     BacktestGrouping::Trainer,
    BacktestGrouping::Year,
};

template <std::size_t N>
bool OneOf(std::string_view text, const std::string_view (&keys)[N]) {
    return std::find(std::begin(keys), std::end(keys), text) != std::end(keys);
}

template <std::size_t N>
std::string Listed(const std::string_view (&keys)[N]) {
    std::string text;
    for (const std::string_view key : keys)
        text += (text.empty() ? "" : "、") + std::string(key);
    return text;
}

// True for yyyymmdd that names a day of the calendar.
bool IsCalendarDate(std::string_view text) {
    if (text.size() != 8 || !AllDigits(text)) return false;
    const int n = ParseDecimalInt(text).value_or(0);
    const std::chrono::year_month_day day{std::chrono::year(n / 10000),
                                          std::chrono::month(static_cast<unsigned>(n / 100 % 100)),
                                          std::chrono::day(static_cast<unsigned>(n % 100))};
    return day.ok();
}

}  // namespace

bool IsRaceClass(std::string_view text) {
    static constexpr std::string_view kNamed[] = {"新馬", "未出走", "未勝利", "オープン"};
    if (OneOf(text, kNamed)) return true;
    constexpr std::string_view kMan = "万";
    if (text.size() <= kMan.size() || !text.ends_with(kMan)) return false;
    const std::string_view digits = text.substr(0, text.size() - kMan.size());
    return digits.size() <= 5 && AllDigits(digits) && digits.front() != '0';
}

std::string BacktestQueryProblem(const BacktestQuery& query) {
    for (const auto& [date, name] : {std::pair{&query.from, "開始日"}, std::pair{&query.to, "終了日"}})
        if (!date->empty() && !IsCalendarDate(*date))
            return std::string(name) + " " + *date + " は日付ではありません（年月日 8 桁、例 20100320）。";
    if (!query.from.empty() && !query.to.empty() && query.from > query.to)
        return "期間の開始日 " + query.from + " が終了日 " + query.to + " より後です。";
    const auto reversed = [](int lo, int hi) { return lo > 0 && hi > 0 && lo > hi; };
    if (reversed(query.minDistance, query.maxDistance))
        return "距離の下限 " + std::to_string(query.minDistance) + " が上限 " +
               std::to_string(query.maxDistance) + " より大きいです。";
    if (reversed(query.minPopularity, query.maxPopularity))
        return "人気の下限 " + std::to_string(query.minPopularity) + " が上限 " +
               std::to_string(query.maxPopularity) + " より大きいです。";
    if (reversed(query.minRunners, query.maxRunners))
        return "頭数の下限 " + std::to_string(query.minRunners) + " が上限 " +
               std::to_string(query.maxRunners) + " より大きいです。";
    if (query.minDistance < 0 || query.maxDistance < 0 || query.minPopularity < 0 ||
        query.maxPopularity < 0 || query.minRunners < 0 || query.maxRunners < 0)
        return "距離・人気・頭数に負の数は使えません。";
    if (!query.course.empty()) {
        const bool code = query.course.size() == 2 && AllDigits(query.course) &&
                          CourseCodeOf(CourseName(query.course)) == query.course;
        if (!code && CourseCodeOf(query.course).empty()) {
            std::string names;
            for (char c = '0'; c <= '9'; ++c)
                names += (names.empty() ? "" : "、") + CourseName(std::string{'0', c});
            return "競馬場 " + query.course + " はありません。使えるのは " + names +
                   "（または 00〜09）です。";
        }
    }
    if (query.surface < 0 || query.surface > 3) return "馬場の種類は 芝、ダ、障 のどれかです。";
    if (!query.raceClass.empty() && !IsRaceClass(query.raceClass))
        return "クラス " + query.raceClass +
               " はありません。使えるのは 新馬、未出走、未勝利、オープン と 500万 のような賞金のクラスです。";
    if (!query.going.empty() && !OneOf(query.going, kGoingKeys))
        return "馬場状態 " + query.going + " はありません。使えるのは " + Listed(kGoingKeys) + " です。";
    if (query.frame < 0 || query.frame > 8)
        return "枠 " + std::to_string(query.frame) + " はありません。使えるのは 1〜8 です。";
    static constexpr std::string_view kTypes[] = {"SS", "S", "M", "D"};
    if (!query.type.empty() && !OneOf(query.type, kTypes))
        return "タイプ " + query.type + " はありません。使えるのは " + Listed(kTypes) + " です。";
    static constexpr std::string_view kMarks[] = {"◎", "○", "△", "無印"};
    if (!query.mark.empty() && !OneOf(query.mark, kMarks))
        return "印 " + query.mark + " はありません。使えるのは " + Listed(kMarks) + " です。";
    if (!query.style.empty() && !OneOf(query.style, kStyleKeys))
        return "脚質 " + query.style + " はありません。使えるのは " + Listed(kStyleKeys) + " です。";
    if (!query.change.empty() && !OneOf(query.change, kChangeKeys))
        return "距離変化 " + query.change + " はありません。使えるのは " + Listed(kChangeKeys) + " です。";
    return {};
}

const char* GroupingName(BacktestGrouping by) {
    for (const GroupingEntry& g : kGroupings)
        if (g.by == by) return g.name;
    return "mark";
}

std::optional<BacktestGrouping> GroupingOf(std::string_view name) {
    for (const GroupingEntry& g : kGroupings)
        if (name == g.name) return g.by;
    return std::nullopt;
}

std::span<const BacktestGrouping> AllGroupings() {
    return kAllGroupings;
}

BacktestResult RunBacktest(const fs::path& dataFolder, const BacktestQuery& query) {
    if (const std::string problem = BacktestQueryProblem(query); !problem.empty()) throw InputError(problem);
    BacktestResult out;
    out.query = query;

    const FilterSql raceFilters = Filters(query, false);
    const FilterSql filters = Filters(query, true);
    const auto db = OpenResultsForRead(ResultsDatabasePath(dataFolder));
    sqlite::Transaction read(*db, sqlite::Transaction::Kind::Read);

    // The proposed tickets of the races that pass the race filters, against their first three (races
    // first, as in the view `run`).
    {
        const std::string sql = std::string(
                                    "SELECT ra.id, ra.tickets, r.number, r.finish FROM race ra "
                                    "CROSS JOIN runner r ON r.race = ra.id AND r.state = 2 "
                                    "AND r.finish BETWEEN 1 AND 3 WHERE ra.marks = 1 AND ") +
                                raceFilters.where + " ORDER BY ra.id";
        sqlite::Statement st(*db, sql.c_str());
        raceFilters.Bind(st);
        RaceTickets race;
        std::int64_t current = -1;
        while (st.Step()) {
            if (st.Int64(0) != current) {
                if (current >= 0) CountTickets(race, out);
                current = st.Int64(0);
                race = {};
                race.tickets = st.Text(1);
            }
            const int place = st.Int(3) - 1;
            ++race.known[place];
            race.first[place] = st.Int(2);
        }
        if (current >= 0) CountTickets(race, out);
        for (TicketHits* t : {&out.quinella, &out.exacta, &out.trio, &out.trifecta})
            t->rate = Percent(t->hits, t->races);
    }

    // Every runner that passes the filters with its group and the view's flags, race by race in
    // the order of the races' index (date first), so SQLite sorts nothing: each race's runs are
    // summed here as they come, a few groups a race.
    const std::string sql =
        std::string("SELECT ") + KeySql(query.by) +
        ", race, date, counted, won, placed, top1, top2, top3, staked, paid, unknown FROM run "
        "WHERE " +
        filters.where + " ORDER BY date, course, race_number, race";
    sqlite::Statement st(*db, sql.c_str());
    filters.Bind(st);
    std::unordered_map<std::string, GroupWork> groups;
    GroupWork total;
    total.group.key = "全体";
    std::vector<std::pair<std::string, RaceRuns>> race;  // the current race's runs by group
    std::int64_t raceId = -1;
    int raceDate = 0;
    const auto closeRace = [&] {
        RaceRuns all;
        for (auto& [key, r] : race) {
            out.unknown += r.unknown;
            if (r.runs == 0) continue;
            GroupWork& g = groups[key];
            if (g.group.key.empty()) {
                g.group.key = query.by == BacktestGrouping::Course ? CourseName(key) : key;
                g.sortKey = key;
            }
            g.Add(raceDate, r);
            all += r;
        }
        if (all.runs > 0) total.Add(raceDate, all);
        race.clear();
    };
    while (st.Step()) {
        if (st.Int64(1) != raceId) {
            closeRace();
            raceId = st.Int64(1);
            raceDate = st.Int(2);
        }
        const std::string_view key = st.Bytes(0);
        auto at = std::find_if(race.begin(), race.end(), [&](const auto& g) { return g.first == key; });
        if (at == race.end()) at = race.insert(race.end(), {std::string(key), RaceRuns{}});
        RaceRuns& r = at->second;
        if (st.Int(11) != 0) ++r.unknown;
        if (st.Int(3) == 0) continue;
        const long long paid = st.Int64(10);
        ++r.runs;
        r.wins += st.Int(4);
        r.placed += st.Int(5);
        r.top1 += st.Int(6);
        r.top2 += st.Int(7);
        r.top3 += st.Int(8);
        r.staked += st.Int(9);
        r.paid += paid;
        r.best = std::max(r.best, paid);
    }
    closeRace();
    read.Commit();

    std::vector<GroupWork*> ordered;
    for (auto& [key, g] : groups)
        ordered.push_back(&g);
    const bool byRuns = query.by == BacktestGrouping::Jockey || query.by == BacktestGrouping::Trainer;
    std::sort(ordered.begin(), ordered.end(), [&](const GroupWork* a, const GroupWork* b) {
        if (byRuns && a->group.winRuns != b->group.winRuns) return a->group.winRuns > b->group.winRuns;
        const int ra = KeyRank(query.by, a->group.key), rb = KeyRank(query.by, b->group.key);
        return ra != rb ? ra < rb : a->sortKey < b->sortKey;
    });
    // Every group's interval at the level that makes all of them hold together with 95%.
    out.comparisons = static_cast<int>(ordered.size());
    out.intervalLevel = 100.0 - 5.0 / std::max(1, out.comparisons);
    for (GroupWork* g : ordered) {
        g->Finish(out.intervalLevel);
        out.groups.push_back(g->group);
    }
    total.Finish(95.0);
    out.total = total.group;

    out.seriesKey = query.seriesKey.empty() && !out.groups.empty() ? out.groups.front().key : query.seriesKey;
    const auto traced = std::find_if(ordered.begin(), ordered.end(),
                                     [&](const GroupWork* g) { return g->group.key == out.seriesKey; });
    if (traced != ordered.end()) {
        ReturnPoint point;
        for (const auto& [date, day] : (*traced)->byDay) {
            point.date = std::to_string(date);
            point.runs = day.runs;
            point.staked += 100LL * day.runs;
            point.paid += day.paid;
            point.returnPct = Percent(point.paid, point.staked);
            point.drawdown = day.drawdown;
            out.series.push_back(point);
        }
    }
    return out;
}

}  // namespace lunavel
