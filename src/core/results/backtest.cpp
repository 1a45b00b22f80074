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
Interval BootstrapReturn(const std::map<RaceReturn, int>& classes, const std::string& key) {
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
    return {at(0.025), at(0.975)};
}

std::string MarkKey(int markOrder) {
    if (markOrder == 1) return kMarkKeys[0];
    if (markOrder == 2) return kMarkKeys[1];
    if (markOrder >= 3 && markOrder <= 6) return kMarkKeys[2];
    return kMarkKeys[3];
}

std::string PopularityKey(int popularity) {
    if (popularity <= 0) return "なし";
    if (popularity <= 3) return std::to_string(popularity);
    if (popularity <= 5) return "4-5";
    if (popularity <= 9) return "6-9";
    return "10-";
}

// The rank of a key in its grouping's order.
int KeyRank(BacktestGrouping by, const std::string& key) {
    static const std::vector<std::string> marks = {"◎", "○", "△", "無印"};
    static const std::vector<std::string> types = {"SS", "S", "M", "D", "なし"};
    static const std::vector<std::string> bands = {"1", "2", "3", "4-5", "6-9", "10-", "なし"};
    const std::vector<std::string>* order = by == BacktestGrouping::Mark         ? &marks
                                            : by == BacktestGrouping::Type       ? &types
                                            : by == BacktestGrouping::Popularity ? &bands
                                                                                 : nullptr;
    if (order == nullptr) return 0;
    return static_cast<int>(std::find(order->begin(), order->end(), key) - order->begin());
}

struct GroupWork {
    BacktestGroup group;
    std::string sortKey;
    std::map<RaceReturn, int> classes;
    std::int64_t currentRace = -1;
    RaceReturn current;
    std::map<int, std::pair<int, long long>> byDay;  // date → return runs, paid: the series

    void CloseRace() {
        if (currentRace >= 0 && current.runs > 0) ++classes[current];
        current = {};
    }
};

struct RaceTickets {
    int number = 0;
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
            for (int c = 1; c <= 10; ++c)
                names += (names.empty() ? "" : "、") + CourseName(c < 10 ? "0" + std::to_string(c) : "10");
            return "競馬場 " + query.course + " はありません。使えるのは " + names +
                   "（または 01〜10）です。";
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
    BacktestResult out;
    out.query = query;
    std::string course = query.course;
    if (!course.empty() && !(course.size() == 2 && ParseDecimalInt(course))) {
        course = CourseCodeOf(course);
        if (course.empty()) throw InputError("競馬場 " + query.course + " はありません。");
    }
    const int from = query.from.empty() ? 0 : ParseDecimalInt(query.from).value_or(0);
    const int to = query.to.empty() ? 99999999 : ParseDecimalInt(query.to).value_or(99999999);

    const auto db = OpenResultsForRead(ResultsDatabasePath(dataFolder));
    sqlite::Transaction read(*db, sqlite::Transaction::Kind::Read);
    // Every filter is a bound parameter; an empty or zero one lets every race through.
    sqlite::Statement st(*db,
                         "SELECT id, date, course, number, marks, tickets, summary FROM race "
                         "WHERE date BETWEEN ?1 AND ?2 AND (?3 = '' OR course = ?3) "
                         "AND (?4 = 0 OR surface = ?4) AND (?5 = 0 OR distance >= ?5) "
                         "AND (?6 = 0 OR distance <= ?6) AND (?7 = '' OR class = ?7) "
                         "ORDER BY date, id");
    st.Bind(1, from).Bind(2, to).Bind(3, course).Bind(4, query.surface).Bind(5, query.minDistance);
    st.Bind(6, query.maxDistance).Bind(7, query.raceClass);

    std::unordered_map<std::string, GroupWork> groups;
    // A runner's group is found without a text: by its mark, type or popularity band among a few
    // slots, or once a race for the course and the month.
    const auto group = [&](const std::string& key, const std::string& sortKey) {
        GroupWork& g = groups[key];
        if (g.group.key.empty()) {
            g.group.key = key;
            g.sortKey = sortKey;
        }
        return &g;
    };
    std::array<GroupWork*, 8> slots{};
    const int wantedType = query.type.empty() ? -1 : TypeCode(query.type);
    while (st.Step()) {
        const std::int64_t id = st.Int64(0);
        const int date = st.Int(1);
        const std::vector<RunnerFacts> runners = UnpackRunnerFacts(st.Bytes(6));
        RaceTickets race;
        race.number = st.Int(3);
        if (st.Int(4) != 0) race.tickets = st.Text(5);
        for (const RunnerFacts& r : runners) {
            if (r.state == static_cast<int>(ResultState::Finish) && r.finish >= 1 && r.finish <= 3) {
                ++race.known[r.finish - 1];
                race.first[r.finish - 1] = r.horse;
            }
        }
        if (!race.tickets.empty()) CountTickets(race, out);

        GroupWork* raceGroup = nullptr;  // by course or month: the same for every runner of the race
        for (const RunnerFacts& r : runners) {
            const auto state = static_cast<ResultState>(r.state);
            // Runner filters.
            if (wantedType >= 0 && r.type != wantedType) continue;
            if (!query.mark.empty() && MarkKey(r.mark) != query.mark) continue;
            if (query.minPopularity > 0 && (r.popularity == 0 || r.popularity < query.minPopularity))
                continue;
            if (query.maxPopularity > 0 && (r.popularity == 0 || r.popularity > query.maxPopularity))
                continue;
            // Scratched and excluded runners did not run: no run, and nothing unknown about them.
            if (state == ResultState::Finish && (r.finish == 34 || r.finish == 35)) continue;
            if (state == ResultState::Unknown) {
                ++out.unknown;
                continue;
            }
            GroupWork* gp = nullptr;
            switch (query.by) {
                case BacktestGrouping::Mark: {
                    const std::size_t slot = r.mark == 1                  ? 0
                                             : r.mark == 2                ? 1
                                             : r.mark >= 3 && r.mark <= 6 ? 2
                                                                          : 3;
                    if (slots[slot] == nullptr) slots[slot] = group(MarkKey(r.mark), MarkKey(r.mark));
                    gp = slots[slot];
                    break;
                }
                case BacktestGrouping::Type: {
                    const auto slot = static_cast<std::size_t>(std::clamp(r.type, 0, 4));
                    if (slots[slot] == nullptr) {
                        const std::string type = TypeText(r.type);
                        slots[slot] = group(type.empty() ? "なし" : type, type.empty() ? "なし" : type);
                    }
                    gp = slots[slot];
                    break;
                }
                case BacktestGrouping::Popularity: {
                    const std::string key = PopularityKey(r.popularity);
                    const auto slot = static_cast<std::size_t>(KeyRank(query.by, key));
                    if (slots[slot] == nullptr) slots[slot] = group(key, key);
                    gp = slots[slot];
                    break;
                }
                case BacktestGrouping::Course:
                    if (raceGroup == nullptr) raceGroup = group(CourseName(st.Text(2)), st.Text(2));
                    gp = raceGroup;
                    break;
                case BacktestGrouping::Month:
                    if (raceGroup == nullptr) {
                        const std::string d = std::to_string(date);
                        const std::string key = d.substr(0, 4) + "-" + d.substr(4, 2);
                        raceGroup = group(key, key);
                    }
                    gp = raceGroup;
                    break;
                default:
                    continue;
            }
            GroupWork& g = *gp;
            if (g.currentRace != id) {
                g.CloseRace();
                g.currentRace = id;
            }
            BacktestGroup& b = g.group;
            const bool won = state == ResultState::Finish && r.finish == 1;
            ++b.winRuns;
            if (won) ++b.wins;
            if (state == ResultState::Finish) {
                ++b.finishRuns;
                if (r.finish <= 2) ++b.top2;
                if (r.finish <= 3) ++b.top3;
            }
            if (r.odds <= 0) {
                ++b.noOdds;
                continue;
            }
            ++b.returnRuns;
            // 100 yen at odds in tenths: odds × 10 yen back on a win.
            const long long paid = won ? static_cast<long long>(r.odds) * 10 : 0;
            ++g.current.runs;
            g.current.paid += paid;
            auto& day = g.byDay[date];
            ++day.first;
            day.second += paid;
        }
    }
    for (TicketHits* t : {&out.quinella, &out.exacta, &out.trio, &out.trifecta})
        t->rate = Percent(t->hits, t->races);

    std::vector<GroupWork*> ordered;
    for (auto& [key, g] : groups) {
        g.CloseRace();
        ordered.push_back(&g);
    }
    std::sort(ordered.begin(), ordered.end(), [&](const GroupWork* a, const GroupWork* b) {
        const int ra = KeyRank(query.by, a->group.key), rb = KeyRank(query.by, b->group.key);
        return ra != rb ? ra < rb : a->sortKey < b->sortKey;
    });
    long long totalPaid = 0;
    for (GroupWork* g : ordered) {
        BacktestGroup& b = g->group;
        b.winRate = Percent(b.wins, b.winRuns);
        b.winRateCI = WilsonInterval(b.wins, b.winRuns);
        b.top3Rate = Percent(b.top3, b.finishRuns);
        b.top3RateCI = WilsonInterval(b.top3, b.finishRuns);
        totalPaid = 0;
        for (const auto& [r, count] : g->classes)
            totalPaid += r.paid * count;
        b.returnPct = Percent(totalPaid, static_cast<long long>(b.returnRuns) * 100);
        b.returnCI = BootstrapReturn(g->classes, b.key);
        out.groups.push_back(b);
    }
    out.seriesKey = query.seriesKey.empty() && !out.groups.empty() ? out.groups.front().key : query.seriesKey;
    if (const auto traced = groups.find(out.seriesKey); traced != groups.end()) {
        ReturnPoint point;
        for (const auto& [date, day] : traced->second.byDay) {
            point.date = std::to_string(date);
            point.runs = day.first;
            point.staked += static_cast<long long>(day.first) * 100;
            point.paid += day.second;
            point.returnPct = Percent(point.paid, point.staked);
            out.series.push_back(point);
        }
    }
    read.Commit();
    return out;
}

}  // namespace lunavel
