#include "core/analysis/course_stats.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "core/error.h"
#include "core/fileio.h"
#include "core/text/codes.h"
#include "core/text/divide.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

constexpr int kMinSamples = 30;
constexpr std::size_t kLinesUsed = 8;
constexpr int kFieldsPerLine = 18;
// Fields (0-based) of the pooled figures that stand in for thin cells.
constexpr std::size_t kPooledSameTrack = 12;
constexpr std::size_t kPooledOtherTrack = 15;
// A statistic file is a few hundred bytes; anything near this is not one.
constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

// "SO", "S", "D", or empty when the race has no statistic file (hurdles, unknown surface).
std::string KindOf(std::string_view surface, std::string_view courseSide) {
    if (surface == "芝") return courseSide == "外" ? "SO" : "S";
    if (surface == "ダ") return "D";
    return {};
}

// The distance comes from a race record; a separator in it must not lead the lookup out of the
// statistic folders.
bool IsPlainFileName(std::string_view name) {
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Any directory entry counts, so that a broken installation (a folder, an unreadable file or a
// dangling or looping link in place of the statistic file) is reported when it is read instead of
// silently showing a race without points.
std::optional<fs::path> FindInFolders(const std::vector<fs::path>& folders, const std::string& name) {
    for (const auto& folder : folders) {
        fs::path candidate = folder / name;
        if (EntryExists(candidate)) return candidate;
    }
    return std::nullopt;
}

// Only blanks and tabs: a figure with any other byte around it is no figure.
std::string_view TrimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A decimal figure that has to be computed with: anything but [sign] digits [. digits] stops the load.
double StrictFigure(std::string_view text) {
    std::string_view body = TrimSpacesAndTabs(text);
    const std::string_view digits =
        !body.empty() && (body[0] == '+' || body[0] == '-') ? body.substr(1) : body;
    bool digitSeen = false;
    bool pointSeen = false;
    bool valid = !digits.empty();
    for (const char c : digits) {
        if (c >= '0' && c <= '9') {
            digitSeen = true;
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
        } else {
            valid = false;
            break;
        }
    }
    double value = 0.0;
    if (valid && digitSeen) {
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size()) {
            return !body.empty() && body[0] == '-' ? -value : value;
        }
    }
    throw ConversionError("'" + std::string(text) + "' は有効な浮動小数点数ではありません。");
}

}  // namespace

std::string SwapNibbles(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(static_cast<unsigned char>((b << 4) | (b >> 4)));
    }
    return out;
}

double ScaledStat(double x) {
    const double scaled = x * 2.0 / 3.0;
    return scaled >= 1.0 ? RoundedPoint(scaled) : 1.0;
}

namespace {

// The candidates that exist, each folder once.
std::vector<fs::path> ExistingFolders(const std::vector<fs::path>& candidates) {
    std::vector<fs::path> folders;
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (!fs::is_directory(candidate, ec)) continue;
        const fs::path normal = candidate.lexically_normal();
        bool seen = false;
        for (const auto& folder : folders)
            seen = seen || folder.lexically_normal() == normal;
        if (!seen) folders.push_back(candidate);
    }
    return folders;
}

}  // namespace

std::vector<fs::path> StatisticsFolders(const fs::path& dataFolder) {
    std::vector<fs::path> candidates;
    if (const char* overrideDir = std::getenv("LUNAVEL_STATS_DIR");
        overrideDir != nullptr && *overrideDir != '\0') {
        candidates.emplace_back(overrideDir);
    }
    candidates.push_back(dataFolder / "Data");
    candidates.emplace_back(LUNAVEL_INSTALL_DATA_DIR "/Data");
    candidates.emplace_back(LUNAVEL_SOURCE_DATA_DIR "/Data");
    return ExistingFolders(candidates);
}

std::vector<fs::path> BundledStatisticsFolders() {
    return ExistingFolders(
        {fs::path(LUNAVEL_INSTALL_DATA_DIR "/Data"), fs::path(LUNAVEL_SOURCE_DATA_DIR "/Data")});
}

CourseStatsResult LoadCourseStats(const std::vector<fs::path>& folders, std::string_view courseName,
                                  std::string_view surface, std::string_view distance,
                                  std::string_view courseSide, int nigeCount, CourseTable& CourseWinTable,
                                  CourseTable& CourseReturnTable) {
    for (auto& row : CourseWinTable)
        row.fill(0.0);
    for (auto& row : CourseReturnTable)
        row.fill(0.0);
    CourseStatsResult result;

    const std::string kind = KindOf(surface, courseSide);
    if (kind.empty()) return result;
    const std::string code = CourseCodeOf(courseName);
    const auto nameOf = [&](std::string_view k) {
        return code + std::string(k) + std::string(distance) + ".dat";
    };

    result.fileName = nameOf(kind);
    if (!IsPlainFileName(result.fileName)) return result;
    std::optional<fs::path> path = FindInFolders(folders, result.fileName);
    if (!path && kind == "SO") {
        result.fileName = nameOf("S");
        path = FindInFolders(folders, result.fileName);
    }
    if (!path) return result;
    result.folder = path->parent_path();

    const std::vector<std::string> lines = SplitLines(SwapNibbles(ReadFileBytes(*path, kMaxFileBytes)));
    if (lines.size() < kLinesUsed) {
        // The service's files and the bundled set have always been taken as none when short; a set
        // the program built was written whole, so there it is damage and is said.
        if (EntryExists(result.folder / kStatsSetSummaryName))
            result.message = result.fileName + "が不正です。処理を中止します。";
        return result;
    }

    const std::size_t firstLine = nigeCount < 3 ? 0 : 4;
    for (std::size_t r = 0; r < 4; ++r) {
        const TDivide divide(lines[firstLine + r], ',');
        if (divide.Count() != kFieldsPerLine) {
            result.message = result.fileName + "が不正です。処理を中止します。";
            return result;
        }
        const TArrStr& f = divide.GetItems();
        // A figure that must be a number and is not stops the race; the message says where it stood.
        std::size_t field = 0;
        const auto count = [&](std::size_t i) {
            field = i;
            return StrToIntStrict(f[i]);
        };
        const auto figure = [&](std::size_t i) {
            field = i;
            return StrictFigure(f[i]);
        };
        try {
            for (std::size_t c = 0; c < 4; ++c) {
                const std::size_t own = 3 * c;
                if (count(own + 2) >= kMinSamples) {
                    CourseWinTable[r][c] = RoundedPoint(StrToFloatDef0(f[own]));
                    CourseReturnTable[r][c] = RoundedPoint(StrToFloatDef0(f[own + 1]));
                    continue;
                }
                const std::size_t pooled = c < 3 ? kPooledSameTrack : kPooledOtherTrack;
                if (count(pooled + 2) >= kMinSamples) {
                    CourseWinTable[r][c] = RoundedPoint(StrToFloatDef0(f[pooled]));
                    CourseReturnTable[r][c] = RoundedPoint(StrToFloatDef0(f[pooled + 1]));
                } else {
                    // A thin pool is trusted less: two thirds of it, but never below 1.0.
                    CourseWinTable[r][c] = ScaledStat(figure(pooled));
                    CourseReturnTable[r][c] = ScaledStat(figure(pooled + 1));
                }
            }
        } catch (const ConversionError& e) {
            throw InContext(result.fileName + " の " + std::to_string(firstLine + r + 1) + " 行目、" +
                                std::to_string(field + 1) + " 番目の項目",
                            e);
        }
    }
    result.StatsLoaded = true;
    return result;
}

}  // namespace lunavel
