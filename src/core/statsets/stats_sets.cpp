/*
 * Builds statistics sets from the results database, stores each as a folder under the data
 * folder's sets folder, reads, lists and removes them, and reruns a backtest with a chosen
 * statistics source. ComputeStatsFiles reads the period's races and runs in one read transaction.
 * It takes each race's side and distance from its day's race file to name the statistic file, then
 * adds each run into an eight-row, four-column grid per file plus a per-pool other-track row.
 * BuildStatsSet writes those grids into a hidden folder and swaps it into place under the folder's
 * change hold. Readers take the folder hold before the database. RunBacktestWithStats works on a
 * temporary copy of the database, so the original is only read.
 */
#include "core/statsets/stats_sets.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "core/analysis/course_stats.h"
#include "core/card/race_analysis.h"
#include "core/data/fields.h"
#include "core/data/layout.h"
#include "core/error.h"
#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/results/results_db.h"
#include "core/results/results_store.h"
#include "core/results/sqlite.h"
#include "core/settings/settings.h"
#include "core/text/codes.h"
#include "core/text/strings.h"

namespace lunavel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSummaryFileName = kStatsSetSummaryName;
// Counted in UTF-8 bytes, not characters: 21 three-byte characters (63 bytes) pass, 22 (66 bytes)
// do not.
constexpr std::size_t kMaxNameBytes = 64;
// The threshold at which the loader takes a cell's own figures.
constexpr int kOwnFigureRuns = 30;
// The end of an open period, above any eight-digit YYYYMMDD date, so BETWEEN takes every later
// race. It is also the starting value when the earliest date is sought.
constexpr int kOpenEnd = 99999999;

// Empty or non-numeric text gives `open`. Callers pass 0 for a start and kOpenEnd for an end, so a
// missing bound leaves that side of the period open: "" as a start becomes 0.
int DateOf(const std::string& text, int open) {
    if (text.empty()) return open;
    return ParseDecimalInt(text).value_or(open);
}

// Row of a running style in the statistic file; -1 for none.
// The index of `key` in `keys`; -1 for none.
template <std::size_t N>
int IndexIn(const std::string_view (&keys)[N], std::string_view key) {
    // The position in the array is the row or column number written to the files, so the order of
    // the key arrays fixes the file layout.
    const auto at = std::find(std::begin(keys), std::end(keys), key);
    return at == std::end(keys) ? -1 : static_cast<int>(at - std::begin(keys));
}

// Row of a running style in the statistic file (the order of kStyleKeys); -1 for none.
int StyleRow(std::string_view style) {
    return IndexIn(kStyleKeys, style);
}

// Column of a distance change (the order of kChangeKeys); -1 for none.
int ChangeColumn(std::string_view change) {
    return IndexIn(kChangeKeys, change);
}

// The characters of well-formed UTF-8; nullopt for a byte that starts none, a character cut short,
// an overlong form, a surrogate or a value past U+10FFFF.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
    // The lead byte gives the length and the payload bits. `least` is the smallest value that
    // needs that length, so an overlong form fails: C0 80 decodes to 0, which is below 0x80.
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        // A sequence whose length runs past the end of the text is a character cut short.
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            // Every continuation byte must have the form 10xxxxxx; its low six bits are shifted
            // in.
            if ((b & 0xC0) != 0x80) return std::nullopt;
            c = c << 6 | (b & 0x3F);
        }
        // ED A0 80 gives 0xD800, a surrogate, and F4 90 80 80 gives 0x110000; both are refused.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out.push_back(c);
        i += length;
    }
    return out;
}

// Said after a stored source that cannot be used.
constexpr const char* kDefaultStatsNote = "標準の統計（データフォルダの Data、次に同梱の統計）を使います。";

// The path as compared: normalised, without a trailing separator ("a/b/" and "a/b" name one folder).
fs::path Unslashed(const fs::path& path) {
    // lexically_normal keeps a trailing separator as an empty filename. Dropping it makes "a/b/"
    // and "a/b" equal. A bare root has no relative path, so it stays as it is.
    fs::path normal = path.lexically_normal();
    if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
    return normal;
}

// Sums all four counts. It is used both for single cells and for the summed column and pool
// columns.
void Add(StatsCell& into, const StatsCell& from) {
    into.runs += from.runs;
    into.wins += from.wins;
    into.returnRuns += from.returnRuns;
    into.paid += from.paid;
}

// What the day's race file says of a race that the database does not keep: its course side and its
// distance as the record holds it (the statistic file's name takes both).
struct RacePlace {
    std::string side;      // 内, 外 … or empty
    std::string distance;  // four characters, as LoadCourseStats is given it
};

// Reads the den1 race file of the stored day `key` from the library, with the read capped at one
// line size per race. The result is keyed by course code and the race number as StrToIntDef0 gives
// it. A later line with the same key replaces an earlier one.
std::map<std::pair<std::string, int>, RacePlace> PlacesOfDay(const fs::path& dataFolder,
                                                             const std::string& key) {
    std::map<std::pair<std::string, int>, RacePlace> places;
    const RaceDayFiles files = RaceDayFiles::In(LibraryFolder(dataFolder) / key);
    for (const std::string& line : ReadFileLines(files.den1, RaceDay::MaxLineBytes * RaceDay::MaxRaces)) {
        // Blank lines name no race.
        if (line.empty()) continue;
        places[{FieldText(line, layout::Den1::CourseCode),
                StrToIntDef0(FieldText(line, layout::Den1::RaceNo))}] = {
            CourseSideText(FieldText(line, layout::Den1::CourseSideCode)),
            FieldText(line, layout::Den1::Distance)};
    }
    return places;
}

// "SO", "S", "D" as the loader names the files; empty for a race that has none.
std::string KindOf(int surface, const std::string& side) {
    // Surface 1 splits into "SO" for the 外 side and "S" otherwise. For course C, side 外 and
    // distance 1600, the file stem is C + "SO" + 1600. ComputeStatsFiles keeps only surfaces 1 and
    // 2, so it never gets the empty kind.
    if (surface == 1) return side == "外" ? "SO" : "S";
    if (surface == 2) return "D";
    return {};
}

// key=value lines joined with CRLF, with the keys ReadStatsSetSummary looks up. That reader
// refuses the file unless from and to have eight characters each.
std::string SummaryFileText(const StatsSetSummary& s) {
    return JoinCrLf({"from=" + s.from, "to=" + s.to, "days=" + std::to_string(s.days),
                     "runs=" + std::to_string(s.runs), "files=" + std::to_string(s.files),
                     "cells=" + std::to_string(s.cells), "cells30=" + std::to_string(s.cells30)});
}

// Removes a folder this program wrote aside, whatever is left in it.
void RemoveTree(const fs::path& folder) {
    // Errors are ignored: every caller is already returning or throwing, and a leftover must not
    // hide the real outcome.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// A folder of a unique name beside `target`, made by this call. Throws IoError.
fs::path MakeAsideFolder(const fs::path& parent, const std::string& stem) {
    // mkdtemp replaces the XXXXXX in the string's own buffer, so the returned pattern is the path
    // of the folder it made, mode 0700.
    std::string pattern = (parent / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw IoError(IoErrorMessage(errno, parent), errno);
    return pattern;
}

// What TMPDIR names, or the system's temporary folder without it.
fs::path TemporaryFolderName() {
    // Used only to name the folder in the message when temp_directory_path fails.
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
}

// Copies the file `from` to the new file `to` in the temporary folder. A failure to write names
// the copy (the temporary folder is what is full or cannot be written), one to read the original.
// Throws IoError.
void CopyToTemporary(const fs::path& from, const fs::path& to) {
    // Read failures name `from`. Write failures name `to` and carry the temporary-folder prefix,
    // so the user knows which side failed.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw IoError(IoErrorMessage(errno, from), errno);
    // O_EXCL: the copy must be a new file. An existing name is reported as a failure to write.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw IoError("一時フォルダに書き込めません: " + IoErrorMessage(error, to), error);
    }
    std::string buffer(1 << 16, '\0');
    int readError = 0, writeError = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried. A negative result records the error, and both
        // it and end of file (0) leave the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        // write may take only part of the buffer, so the loop continues from `done` until all n
        // bytes are out or an error is recorded.
        for (ssize_t done = 0; done < n && writeError == 0;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write of zero bytes counts as ENOSPC, so the loop cannot spin without progress.
            if (w <= 0)
                writeError = w < 0 ? errno : ENOSPC;
            else
                done += w;
        }
        if (writeError != 0) break;
    }
    ::close(in);
    // A close of `out` can report a delayed write error. It counts only when no earlier write
    // error was recorded. A read error is reported before a write error.
    if (::close(out) != 0 && writeError == 0) writeError = errno;
    if (readError != 0) throw IoError(IoErrorMessage(readError, from), readError);
    if (writeError != 0)
        throw IoError("一時フォルダに書き込めません: " + IoErrorMessage(writeError, to), writeError);
}

// Puts the folder `written` in place of `target` in one step: exchanged with an existing set (then
// removed), or renamed where there is none. Throws IoError; `written` is removed then.
void PutInPlace(const fs::path& written, const fs::path& target, bool replace) {
    // RENAME_NOREPLACE succeeds only where `target` does not exist, so the first rename never
    // replaces a set that appeared after the caller's check.
    if (::renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    // Both EEXIST and ENOTEMPTY mean that a set is already there.
    if (error == EEXIST || error == ENOTEMPTY) {
        if (!replace) {
            RemoveTree(written);
            throw InputError("統計セット " + target.filename().string() +
                             " はもうあります。置き換えるには --force を付けてください。");
        }
        // RENAME_EXCHANGE swaps the two folders in one step. Readers see the whole old set or the
        // whole new one, and `written` then holds the old set.
        if (::renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            RemoveTree(written);  // now the old set
            return;
        }
        error = errno;
    }
    // Any other failure, or a failed exchange, leaves `target` as it was. The written folder is
    // removed and the error of the last rename is thrown.
    RemoveTree(written);
    throw IoError(IoErrorMessage(error, target));
}

}  // namespace

double StatsCell::WinPercent() const {
    // No runs gives 0 rather than a division by zero; 3 wins in 12 runs give 25.0.
    return runs > 0 ? 100.0 * wins / runs : 0.0;
}

double StatsCell::ReturnPercent() const {
    // The return is `paid` over 100 per staked run: returnRuns 4 and paid 600 give 600 / 400 × 100
    // = 150.0.
    return returnRuns > 0 ? 100.0 * static_cast<double>(paid) / (static_cast<double>(returnRuns) * 100.0)
                          : 0.0;
}

fs::path StatsSetsFolder(const fs::path& dataFolder) {
    return dataFolder / kStatsSetsFolderName;
}

// The first problem found is returned as the user's message; an empty string means the name can be
// used. The byte length is checked first, so the decoder only sees short text.
std::string StatsSetNameProblem(std::string_view name) {
    if (name.empty()) return "統計セットの名前がありません。";
    if (name.size() > kMaxNameBytes)
        return "統計セットの名前が長すぎます（" + std::to_string(kMaxNameBytes) + " バイトまで）。";
    const std::optional<std::vector<char32_t>> characters = DecodeUtf8(name);
    if (!characters) return "統計セットの名前が正しい UTF-8 ではありません。";
    // C0 controls, DEL and the C1 range U+0080–U+009F.
    const bool control = std::any_of(characters->begin(), characters->end(),
                                     [](char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
    if (control) return "統計セットの名前に制御文字は使えません。";
    // Invisible characters that reorder or hide what the name shows: two sets that look alike.
    const bool format = std::any_of(characters->begin(), characters->end(), [](char32_t c) {
        // Zero-width characters and direction marks (U+200B–U+200F), embeddings and overrides
        // (U+202A–U+202E), isolates (U+2066–U+2069) and the byte order mark.
        return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
               c == 0xFEFF;
    });
    if (format) return "統計セットの名前に書式制御文字（文字の向きを変える文字や幅のない文字）は使えません。";
    // Checking bytes is enough: '/' and '\' cannot occur inside a multi-byte UTF-8 character.
    if (name.find_first_of("/\\") != std::string_view::npos)
        return "統計セットの名前にフォルダの区切り（/ や \\）は使えません: " + std::string(name);
    // "." and ".." lead elsewhere; a leading dot is kept for the folders written aside.
    if (name.find("..") != std::string_view::npos || name.front() == '.')
        return "統計セットの名前に「..」や先頭の「.」は使えません: " + std::string(name);
    return {};
}

fs::path StatsSetFolder(const fs::path& dataFolder, std::string_view name) {
    // Every path to a set goes through this check, so a bad name throws InputError before any file
    // is touched.
    if (const std::string problem = StatsSetNameProblem(name); !problem.empty()) throw InputError(problem);
    return StatsSetsFolder(dataFolder) / std::string(name);
}

// The inverse of ParseStatsSource: Default ↔ "", Bundled ↔ "bundled", Built ↔ "set:<name>". Built
// "spring" becomes "set:spring" and parses back to Built "spring".
std::string StatsSourceText(const StatsSource& source) {
    switch (source.kind) {
        case StatsSource::Kind::Default:
            return {};
        case StatsSource::Kind::Bundled:
            return "bundled";
        case StatsSource::Kind::Built:
            break;
    }
    return "set:" + source.name;
}

std::optional<StatsSource> ParseStatsSource(std::string_view text) {
    if (text.empty()) return StatsSource{};
    if (text == "bundled") return StatsSource{StatsSource::Kind::Bundled, {}};
    // Any other text, or "set:" followed by an invalid name such as "set:../x", gives nullopt.
    if (!text.starts_with("set:")) return std::nullopt;
    const std::string_view name = text.substr(4);
    if (!StatsSetNameProblem(name).empty()) return std::nullopt;
    return StatsSource{StatsSource::Kind::Built, std::string(name)};
}

std::vector<fs::path> StatisticsFoldersFor(const fs::path& dataFolder, const StatsSource& source) {
    switch (source.kind) {
        case StatsSource::Kind::Default:
            return StatisticsFolders(dataFolder);
        case StatsSource::Kind::Bundled:
            return BundledStatisticsFolders();
        case StatsSource::Kind::Built:
            break;
    }
    // A built set gives exactly its own folder. An invalid name, or a name that is not a folder,
    // throws InputError.
    const fs::path folder = StatsSetFolder(dataFolder, source.name);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw InputError("統計セット " + source.name + " はありません。");
    return {folder};
}

// A bad setting never throws here: it falls back to the default folders, with `problem` saying why
// and ending in the default note. Only InputError is caught, so other failures of
// StatisticsFoldersFor still propagate.
ChosenStatistics ResolveStatsSource(const fs::path& dataFolder, std::string_view storedText) {
    ChosenStatistics chosen;
    const std::optional<StatsSource> source = ParseStatsSource(storedText);
    if (!source) {
        chosen.problem =
            "設定された統計「" + std::string(storedText) + "」は使えません。" + kDefaultStatsNote;
    } else {
        try {
            chosen.folders = StatisticsFoldersFor(dataFolder, *source);
            chosen.source = *source;
            return chosen;
        } catch (const InputError& e) {
            chosen.problem = std::string(e.what()) + kDefaultStatsNote;
        }
    }
    // After a fallback the source is Default, matching the folders actually used.
    chosen.source = {};
    chosen.folders = StatisticsFolders(dataFolder);
    return chosen;
}

std::string StatsOriginText(const fs::path& dataFolder, const fs::path& foundIn, bool loaded) {
    // The comparisons are lexical on normalised paths. The checks go in order: the data folder's
    // Data, a direct child of the sets folder, a bundled folder, and otherwise the path itself. A
    // link or another spelling of the same folder falls through to the plain path.
    if (!loaded || foundIn.empty()) return "統計: なし";
    const fs::path folder = Unslashed(foundIn);
    if (folder == Unslashed(dataFolder / "Data")) return "統計: データフォルダ";
    // "<sets folder>/spring/" normalises to "<sets folder>/spring", whose parent is the sets
    // folder, so it is shown as set spring.
    if (folder.parent_path() == Unslashed(StatsSetsFolder(dataFolder)))
        return "統計: セット " + folder.filename().string();
    for (const fs::path& bundled : BundledStatisticsFolders())
        if (folder == Unslashed(bundled)) return "統計: 同梱";
    return "統計: " + foundIn.string();
}

// One text line per row of cells. Each cell gives three comma-separated fields: win points, return
// points and runs. BuildStatsSet passes the joined text through SwapNibbles before writing it.
std::string StatsFileText(const StatsFile& file) {
    std::vector<std::string> lines;
    for (const auto& line : file.lines) {
        std::string text;
        for (const StatsCell& cell : line) {
            if (!text.empty()) text += ',';
            text += FormatPoint(cell.WinPoints()) + "," + FormatPoint(cell.ReturnPoints()) + "," +
                    std::to_string(cell.runs);
        }
        lines.push_back(std::move(text));
    }
    return JoinCrLf(lines);
}

std::vector<StatsFile> ComputeStatsFiles(const fs::path& dataFolder, const StatsPeriod& period,
                                         StatsSetSummary& summary, const ResultsProgress& progress) {
    // The summary is reset so no earlier values survive; each field is then set only from what is
    // counted.
    summary = {};
    const int from = DateOf(period.from, 0);
    const int to = DateOf(period.to, kOpenEnd);

    // The folder's hold before the database's read lock, in the order the update takes them, so a
    // writer holding the folder never waits for this reader's database lock.
    const ReadHold hold(dataFolder);
    const auto db = OpenResultsForRead(ResultsDatabasePath(dataFolder));
    // One read transaction, so the day, race and run queries all see one state of the database. It
    // is committed once the runs have been read.
    sqlite::Transaction read(*db, sqlite::Transaction::Kind::Read);

    // Every race of the period with a statistic file's name.
    struct Race {
        std::int64_t day = 0;
        int date = 0;
        std::string course;
        std::string file;  // the statistic file's stem: course + kind + distance
        std::string pool;  // course + kind: the 別ﾄﾗｯｸ pool
    };
    // Race id to race, only for races that got a statistic file name. Runs of any other race are
    // dropped.
    std::map<std::int64_t, Race> races;
    {
        std::map<std::int64_t, std::string> dayKeys;
        // Day id to library key, used to find each day's race file.
        sqlite::Statement days(*db, "SELECT id, key FROM day");
        while (days.Step())
            dayKeys.emplace(days.Int64(0), days.Text(1));
        sqlite::Statement st(*db,
                             "SELECT id, day, date, course, number, surface FROM race "
                             "WHERE date BETWEEN ?1 AND ?2 ORDER BY id");
        // Dates are compared as integers. An empty bound is 0 or kOpenEnd.
        st.Bind(1, from).Bind(2, to);
        struct Row {
            std::int64_t id = 0;
            std::int64_t day = 0;
            int date = 0;
            std::string course;
            int number = 0;
            int surface = 0;
        };
        std::vector<Row> rows;
        std::set<std::int64_t> periodDays;
        while (st.Step()) {
            Row row{st.Int64(0), st.Int64(1), st.Int(2), st.Text(3), st.Int(4), st.Int(5)};
            // Only the courses of the code table have files of their own name.
            if (CourseCodeOf(CourseName(row.course)) != row.course || row.course.empty()) continue;
            // Only surfaces 1 and 2 have a kind (see KindOf).
            if (row.surface != 1 && row.surface != 2) continue;
            // The distinct days of the kept races are the progress total.
            periodDays.insert(row.day);
            rows.push_back(std::move(row));
        }
        // Reading each day's race file is the long part: it is what the progress counts.
        const int total = static_cast<int>(periodDays.size());
        progress(0, total);
        std::map<std::int64_t, std::map<std::pair<std::string, int>, RacePlace>> places;
        for (const Row& row : rows) {
            // Each day's race file is read once, at its first kept race. Later rows of the same
            // day reuse the parsed map, and cancellation is checked only before a new day is read.
            auto at = places.find(row.day);
            if (at == places.end()) {
                // A cancel returns no files with the summary still zero. BuildStatsSet checks
                // Cancelled again itself.
                if (progress.Cancelled()) return {};
                at = places.emplace(row.day, PlacesOfDay(dataFolder, dayKeys[row.day])).first;
                progress(static_cast<int>(places.size()), total);
            }
            const auto place = at->second.find({row.course, row.number});
            // A race missing from the day's file, or whose distance is not all digits, gets no
            // file name and is dropped: "1600" is kept.
            if (place == at->second.end() || !AllDigits(place->second.distance)) continue;
            const std::string kind = KindOf(row.surface, place->second.side);
            // The file stem is course + kind + distance. The pool is course + kind and is shared
            // by every distance of that course and kind.
            races.emplace(row.id, Race{row.day, row.date, row.course,
                                       row.course + kind + place->second.distance, row.course + kind});
        }
    }

    // `nige` counts every 逃げ runner of the race, even those that add to no cell. `runs` holds one
    // entry per counted run.
    struct RaceRunners {
        int nige = 0;
        std::vector<std::tuple<int, int, StatsCell>> runs;  // style row, change column, the run
    };
    std::map<std::int64_t, RaceRunners> runners;
    // Every runner of the period; the runs counted are the view's, as the backtest's.
    sqlite::Statement st(*db,
                         "SELECT race, style, change, counted, won, staked, paid FROM run "
                         "WHERE date BETWEEN ?1 AND ?2");
    st.Bind(1, from).Bind(2, to);
    while (st.Step()) {
        const auto race = races.find(st.Int64(0));
        if (race == races.end()) continue;
        RaceRunners& rr = runners[race->first];
        const std::string style = st.Text(1);
        // The front-runner group counts every runner the program saw running 逃げ on the day.
        if (style == "逃げ") ++rr.nige;
        const int row = StyleRow(style);
        const int column = ChangeColumn(st.Text(2));
        // A run with an unknown style or change, or with counted 0, may still add to `nige` but
        // goes into no cell.
        if (row < 0 || column < 0 || st.Int(3) == 0) continue;
        StatsCell run;
        // A run is a one-run cell. Its `returnRuns` and `paid` are set only when `staked` is
        // nonzero, so ReturnPercent divides by staked runs only.
        run.runs = 1;
        run.wins = st.Int(4);
        if (st.Int(5) != 0) {
            run.returnRuns = 1;
            run.paid = st.Int64(6);
        }
        rr.runs.emplace_back(row, column, run);
    }
    // Ends the read transaction before the grids are built, which needs no database.
    read.Commit();

    using Cells = std::array<std::array<StatsCell, 4>, 8>;
    std::map<std::string, Cells> own;                            // by file stem
    std::map<std::string, std::string> poolOf;                   // file stem → course + kind
    std::map<std::string, std::array<StatsCell, 8>> otherTrack;  // by course + kind
    // Only races with at least one counted run add to the days and the period. `first` and `last`
    // start past each other and are replaced by the first such race.
    std::set<std::int64_t> daysTaken;
    int first = kOpenEnd, last = 0;
    for (const auto& [id, rr] : runners) {
        if (rr.runs.empty()) continue;
        const Race& race = races.at(id);
        // Rows 0–3 are for races with fewer than three 逃げ runners and rows 4–7 for three or more.
        // With nige 3 and style row 1, the run goes into row 5.
        const int group = rr.nige < 3 ? 0 : 4;
        Cells& cells = own[race.file];
        poolOf[race.file] = race.pool;
        for (const auto& [row, column, run] : rr.runs) {
            Add(cells[static_cast<std::size_t>(group + row)][static_cast<std::size_t>(column)], run);
            // Column 3 also goes into the pool's row, which every distance of that course and kind
            // shares.
            if (column == 3) Add(otherTrack[race.pool][static_cast<std::size_t>(group + row)], run);
            ++summary.runs;
        }
        daysTaken.insert(race.day);
        first = std::min(first, race.date);
        last = std::max(last, race.date);
    }

    std::vector<StatsFile> files;
    // The map keeps the stems sorted, so the files come out in stem order.
    for (const auto& [stem, cells] : own) {
        StatsFile file;
        file.name = stem + ".dat";
        const std::string& pool = poolOf[stem];
        for (std::size_t l = 0; l < 8; ++l) {
            auto& line = file.lines[l];
            for (std::size_t c = 0; c < 4; ++c) {
                line[c] = cells[l][c];
                // Column 4 sums columns 0–2 of the row, not column 3: 10, 5 and 2 runs there give
                // 17.
                if (c < 3) Add(line[4], cells[l][c]);
                // `cells` and `cells30` count only columns 0–3, up to 32 per file, never the
                // summed or pool columns.
                if (line[c].runs > 0) ++summary.cells;
                if (line[c].runs >= kOwnFigureRuns) ++summary.cells30;
            }
            // Column 5 is the pool's column-3 total for the row. A pool with no column-3 run
            // yields an empty entry, so the column is all zeros.
            line[5] = otherTrack[pool][l];
        }
        files.push_back(std::move(file));
    }
    summary.files = static_cast<int>(files.size());
    summary.days = static_cast<int>(daysTaken.size());
    // With no runs, from and to stay empty, which StatsSetPeriodText shows as nothing.
    if (summary.runs > 0) {
        summary.from = std::to_string(first);
        summary.to = std::to_string(last);
    }
    return files;
}

// Order: name check, early exists check, the long computation, cancel check, empty check, then the
// writes under the change hold. Returns nullopt when cancelled, with nothing written.
std::optional<StatsSetSummary> BuildStatsSet(const fs::path& dataFolder, std::string_view name,
                                             const StatsPeriod& period, bool force,
                                             const ResultsProgress& progress) {
    const fs::path target = StatsSetFolder(dataFolder, name);
    // This early check is made without the hold so it fails before the computation. PutInPlace
    // checks again with RENAME_NOREPLACE, so a set made meanwhile is not replaced without `force`.
    if (!force && EntryExists(target))
        throw InputError("統計セット " + std::string(name) +
                         " はもうあります。置き換えるには --force を付けてください。");
    StatsSetSummary summary;
    const std::vector<StatsFile> files = ComputeStatsFiles(dataFolder, period, summary, progress);
    if (progress.Cancelled()) return std::nullopt;
    summary.name = std::string(name);
    // A set with no counted runs is refused, so every stored set has eight-digit from and to.
    if (summary.runs == 0)
        throw InputError("期間に結果の分かった出走がありません。統計セットは作りませんでした。");

    // The files are written and put in place under the folder's hold: the outermost hold removes
    // the folders a killed build left aside, which must never be one being written.
    const ChangeHold hold(dataFolder);
    const fs::path parent = StatsSetsFolder(dataFolder);
    std::error_code ec;
    fs::create_directories(parent, ec);
    // A file standing at the sets folder's name fails here as well, through the is_directory
    // check.
    if (ec || !fs::is_directory(parent, ec)) throw IoError(IoMessage("作成できません", parent));
    // The folder is named "." + name + ".new-XXXXXX". Its leading dot is forbidden in set names,
    // so ListStatsSets never takes it for a set.
    const fs::path aside = MakeAsideFolder(parent, "." + std::string(name) + ".new");
    try {
        for (const StatsFile& file : files)
            WriteFileAtomic(aside / file.name, SwapNibbles(StatsFileText(file)));
        WriteFileAtomic(aside / kSummaryFileName, SummaryFileText(summary));
    } catch (...) {
        RemoveTree(aside);
        throw;
    }
    // PutInPlace removes the hidden folder itself when it fails.
    PutInPlace(aside, target, force);
    return summary;
}

// The read is capped at 64 KiB. Lines without '=' are ignored, and a later line with the same key
// wins. A missing or non-numeric count, or a from or to not of eight characters, throws
// InputError: "days=12" gives 12, "days=x" fails.
StatsSetSummary ReadStatsSetSummary(const fs::path& dataFolder, std::string_view name) {
    const fs::path folder = StatsSetFolder(dataFolder, name);
    const fs::path file = folder / kSummaryFileName;
    if (!EntryExists(file)) throw InputError("統計セット " + std::string(name) + " はありません。");
    StatsSetSummary s;
    s.name = std::string(name);
    bool complete = true;
    std::map<std::string, std::string> values;
    for (const std::string& line : SplitLines(ReadFileBytes(file, 64 * 1024))) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // A failed count only clears `complete`, so every field is read before the single check below.
    const auto number = [&](const char* key) {
        const auto v = values.find(key);
        const auto n = v == values.end() ? std::nullopt : ParseDecimalInt(v->second);
        complete = complete && n.has_value();
        return n.value_or(0);
    };
    // operator[] gives an empty value for a missing key, which the length check then refuses.
    s.from = values["from"];
    s.to = values["to"];
    s.days = number("days");
    s.runs = number("runs");
    s.files = number("files");
    s.cells = number("cells");
    s.cells30 = number("cells30");
    if (!complete || s.from.size() != 8 || s.to.size() != 8)
        throw InputError("統計セット " + std::string(name) + " の " + kSummaryFileName + " が不正です。");
    return s;
}

bool StatsSetExists(const fs::path& dataFolder, std::string_view name) {
    return EntryExists(StatsSetFolder(dataFolder, name));
}

std::vector<StatsSetSummary> ListStatsSets(const fs::path& dataFolder) {
    std::vector<StatsSetSummary> sets;
    std::error_code ec;
    const fs::path parent = StatsSetsFolder(dataFolder);
    // With no sets folder there are no sets, and no error.
    if (!fs::is_directory(parent, ec)) return sets;
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        // Entries that are not valid set names, including the dot-led hidden folders, and entries
        // that are not folders are skipped. directory_entry::is_directory follows links, so a link
        // to a folder is listed.
        if (!StatsSetNameProblem(name).empty() || !entry.is_directory(ec)) continue;
        try {
            sets.push_back(ReadStatsSetSummary(dataFolder, name));
        } catch (const std::exception&) {
            // A set whose summary cannot be read is listed by name only, with every other field at
            // its default.
            StatsSetSummary unreadable;
            unreadable.name = name;
            sets.push_back(unreadable);
        }
    }
    // Sorted by the byte order of the names.
    std::sort(sets.begin(), sets.end(),
              [](const StatsSetSummary& a, const StatsSetSummary& b) { return a.name < b.name; });
    return sets;
}

std::vector<std::string> ReadStatsFileLines(const fs::path& dataFolder, std::string_view name,
                                            std::string_view file) {
    const fs::path folder = StatsSetFolder(dataFolder, name);
    // The name must end in ".dat" with at least one character before it, and must contain no
    // separator, NUL or "..": "x.dat" passes, "../a.dat" does not.
    const bool plain = file.size() > 4 && file.substr(file.size() - 4) == ".dat" &&
                       file.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
                       file.find("..") == std::string_view::npos;
    if (!plain) throw InputError("統計ファイルの名前が不正です: " + std::string(file));
    const fs::path path = folder / std::string(file);
    if (!EntryExists(path))
        throw InputError("統計セット " + std::string(name) + " に " + std::string(file) + " はありません。");
    // The read is capped at 1 MiB and passed through SwapNibbles, as BuildStatsSet does when
    // writing.
    std::vector<std::string> lines = SplitLines(SwapNibbles(ReadFileBytes(path, 1024 * 1024)));
    if (lines.size() < 8) throw InputError(std::string(file) + "が不正です。");
    // Lines past the eighth are dropped; fewer than eight lines were refused above.
    lines.resize(8);
    return lines;
}

std::string StatsSummaryText(const StatsSetSummary& s) {
    // Multi-line text for the user, with the thin-set warning added when IsThinStatsSet holds.
    std::string text =
        "統計セット: " + s.name + "\n期間: " + StatsSetPeriodText(s) + "\n開催日: " + std::to_string(s.days) +
        "\n出走: " + std::to_string(s.runs) + "\nファイル: " + std::to_string(s.files) +
        "\n30走以上の欄: " + std::to_string(s.cells30) + " / " + std::to_string(s.cells) + "\n";
    if (const std::string warning = ThinStatsSetWarning(s); !warning.empty()) text += warning + "\n";
    return text;
}

std::string StatsSetPeriodText(const StatsSetSummary& set) {
    // Empty when the set has no period, as a summary without runs would have.
    if (set.from.empty() && set.to.empty()) return {};
    return SlashDate(set.from) + "〜" + SlashDate(set.to);
}

bool IsThinStatsSet(const StatsSetSummary& set) {
    // In whole numbers: cells30 / cells < 1/10 without rounding at the boundary.
    return set.cells > 0 && static_cast<long long>(set.cells30) * 10 < set.cells;
}

std::string ThinStatsSetWarning(const StatsSetSummary& set) {
    if (!IsThinStatsSet(set)) return {};
    char percent[32];
    // cells is above zero here through IsThinStatsSet; 19 of 200 prints "9.5".
    std::snprintf(percent, sizeof percent, "%.1f", 100.0 * set.cells30 / set.cells);
    return "注意: この統計セットは薄いセットです。" + std::to_string(kOwnFigureRuns) + "走以上の欄は " +
           std::to_string(set.cells30) + " / " + std::to_string(set.cells) + "（" + percent +
           "%）で、1割に届きません。勝利P・回収Pの多くが少ない出走から計算されるため、得点や印が偏る"
           "ことがあります。開催日を増やして期間を広げ、作り直すことをお勧めします。";
}

std::string StatsOriginWarning(const fs::path& dataFolder, const fs::path& foundIn, bool loaded) {
    if (!loaded || foundIn.empty()) return {};
    const fs::path folder = Unslashed(foundIn);
    // Only a folder directly in the sets folder is a set with a summary to judge.
    if (folder.parent_path() != Unslashed(StatsSetsFolder(dataFolder))) return {};
    try {
        return ThinStatsSetWarning(ReadStatsSetSummary(dataFolder, folder.filename().string()));
    } catch (const std::exception&) {
        // A summary that cannot be read says nothing of the set; its points stand as loaded.
        return {};
    }
}

std::string StatsSetInUseProblem(std::string_view name, const SettingsStore& settings) {
    const std::optional<StatsSource> inUse =
        ParseStatsSource(ReadTextSetting(settings, "Statistics", "Source"));
    // An unparsable setting, or one naming another source, means the set is not in use and the
    // result is empty.
    if (!inUse || inUse->kind != StatsSource::Kind::Built || inUse->name != name) return {};
    return "統計セット " + std::string(name) +
           " は得点に使う統計に選ばれているため、削除できません。「得点に使う統計」で別の統計を選んでから"
           "削除してください。";
}

void RemoveStatsSet(const fs::path& dataFolder, std::string_view name, const SettingsStore& settings) {
    const fs::path target = StatsSetFolder(dataFolder, name);
    const std::string shown(name);
    // Checked before the hold, so a set chosen for scoring is never touched.
    if (const std::string problem = StatsSetInUseProblem(name, settings); !problem.empty())
        throw InputError(problem);

    const ChangeHold hold(dataFolder);
    const fs::path parent = StatsSetsFolder(dataFolder);
    std::error_code ec;
    const fs::file_status parentStatus = fs::symlink_status(parent, ec);
    // A link named Stats leads elsewhere: nothing there is ours to remove.
    if (fs::is_symlink(parentStatus))
        throw InputError("統計セットのフォルダ " + parent.string() +
                         " はリンクのため、統計セットを削除しません。");
    const fs::file_status status = fs::symlink_status(target, ec);
    // A set is a real folder, or a link that leads to a folder.
    const bool set = fs::is_directory(status) || (fs::is_symlink(status) && fs::is_directory(target, ec));
    // A missing sets folder, or a file in its place, also means there is no such set.
    if (!fs::is_directory(parentStatus) || !set) throw InputError("統計セット " + shown + " はありません。");
    if (fs::is_symlink(status)) {
        // The link is the set in this folder; what it leads to is not ours.
        if (::unlink(target.c_str()) != 0) throw IoError(IoErrorMessage(errno, target), errno);
        return;
    }
    // Renamed aside first, under the name of a build's leftover: a removal killed half way leaves
    // a folder the next outermost hold removes, never a set with half its files.
    const fs::path aside = MakeAsideFolder(parent, "." + shown + ".new");
    // The set is renamed onto the empty folder that mkdtemp just made, which rename(2) replaces.
    // On failure that empty folder is removed and the set stays in place.
    if (::rename(target.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        RemoveTree(aside);
        throw IoError(IoErrorMessage(error, target), error);
    }
    // What cannot be removed now is removed by the next hold; the set is already gone.
    RemoveTree(aside);
}

bool PeriodsOverlap(const BacktestQuery& query, const StatsSetSummary& set) {
    // A set with no period overlaps nothing. Both ranges are closed, and an empty query bound
    // leaves that side open.
    if (set.from.empty() || set.to.empty()) return false;
    const int from = DateOf(query.from, 0);
    const int to = DateOf(query.to, kOpenEnd);
    // Query 20240101–20240331 and set 20240301–20240630: 20240101 ≤ 20240630 and 20240301 ≤
    // 20240331, so they overlap.
    return from <= DateOf(set.to, 0) && DateOf(set.from, kOpenEnd) <= to;
}

std::string DayAfterStatsSet(const StatsSetSummary& set) {
    // The eight-digit date is split into year, month and day. A date that does not exist, such as
    // 20240230, gives an empty result.
    const std::optional<int> to = set.to.size() == 8 ? ParseDecimalInt(set.to) : std::nullopt;
    if (!to) return {};
    const std::chrono::year_month_day day{std::chrono::year(*to / 10000),
                                          std::chrono::month(static_cast<unsigned>(*to / 100 % 100)),
                                          std::chrono::day(static_cast<unsigned>(*to % 100))};
    if (!day.ok()) return {};
    // Adding a day through sys_days crosses month and year ends: 20241231 gives 20250101.
    const std::chrono::year_month_day next{std::chrono::sys_days(day) + std::chrono::days(1)};
    const std::string text = std::to_string(static_cast<int>(next.year()) * 10000 +
                                            static_cast<int>(static_cast<unsigned>(next.month())) * 100 +
                                            static_cast<int>(static_cast<unsigned>(next.day())));
    // A year that would not give eight digits gives an empty result.
    return text.size() == 8 ? text : std::string();
}

std::string StartAfterStatsSet(const BacktestQuery& query, const StatsSetSummary& set) {
    // A start that overlaps the set moves to the day after the set's end: a set ending 20240630
    // gives "20240701". Without a usable day the query's own start stays.
    if (!PeriodsOverlap(query, set)) return query.from;
    const std::string after = DayAfterStatsSet(set);
    return after.empty() ? query.from : after;
}

std::string StatsOverlapNotice(const BacktestQuery& query, const StatsSetSummary& set) {
    if (!PeriodsOverlap(query, set)) return {};
    return "注意: 検証の期間が統計セット " + set.name + " の期間 " + StatsSetPeriodText(set) +
           " と重なっています。重なる日の成績は統計セット自身の元データです。";
}

std::optional<BacktestResult> RunBacktestWithStats(const fs::path& dataFolder, const BacktestQuery& query,
                                                   const StatsSource& source,
                                                   std::vector<std::string>& skipped,
                                                   const ResultsProgress& progress) {
    // The folders are resolved first, so a missing set throws before any copying.
    const std::vector<fs::path> folders = StatisticsFoldersFor(dataFolder, source);
    const fs::path original = ResultsDatabasePath(dataFolder);
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    // temp_directory_path also reports errors for a folder that is missing or is not a folder. The
    // message then names the folder from TMPDIR or /tmp.
    if (ec)
        throw IoError("一時フォルダを使えません: " + IoErrorMessage(ec.value(), TemporaryFolderName()),
                      ec.value());
    fs::path aside;
    try {
        aside = MakeAsideFolder(temporary, "lunavel-backtest");
    } catch (const IoError& e) {
        // Rethrown with the temporary-folder prefix, keeping the error number.
        throw IoError(std::string("一時フォルダに書き込めません: ") + e.what(), e.ErrorNumber());
    }
    // The destructor removes the temporary folder on every return and throw from here on,
    // including a cancel and a failed copy.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() { RemoveTree(folder); }
    } cleanup{aside};
    {
        // A copy taken under the folder's hold, so no writer is half way through it; the days are
        // analysed again after it, each under its own hold.
        const ReadHold hold(dataFolder);
        OpenResultsForRead(original);  // refuses a missing, foreign or newer file before any copy
        CopyToTemporary(original, aside / kResultsFileName);
    }

    // The copy is opened read-write. All updates go into one transaction, committed only after
    // every day is done, so a cancel leaves nothing behind.
    sqlite::Database db(aside / kResultsFileName, sqlite::Database::Mode::ReadWrite);
    sqlite::Transaction write(db);
    // Library days by key, used to find the stored files of each database day.
    std::map<std::string, StoredDay> stored;
    for (const StoredDay& entry : ListDays(dataFolder))
        stored.emplace(entry.key, entry);
    std::vector<std::pair<std::int64_t, std::string>> days;
    {
        // DISTINCT, because the join gives one row per race of the day. The days come in key
        // order.
        sqlite::Statement st(db,
                             "SELECT DISTINCT d.id, d.key FROM day d JOIN race ra ON ra.day = d.id "
                             "WHERE ra.date BETWEEN ?1 AND ?2 ORDER BY d.key");
        st.Bind(1, DateOf(query.from, 0)).Bind(2, DateOf(query.to, kOpenEnd));
        while (st.Step())
            days.emplace_back(st.Int64(0), st.Text(1));
    }
    sqlite::Statement findRace(db, "SELECT id FROM race WHERE day = ?1 AND course = ?2 AND number = ?3");
    sqlite::Statement updateRace(db, "UPDATE race SET marks = ?1, tickets = ?2 WHERE id = ?3");
    sqlite::Statement updateRunner(db,
                                   "UPDATE runner SET mark = ?1, type = ?2 WHERE race = ?3 AND number = ?4");
    // One time for every race, so all the analyses of the run share it.
    const auto now = std::chrono::system_clock::now();
    int done = 0;
    progress(0, static_cast<int>(days.size()));
    for (const auto& [dayId, key] : days) {
        if (progress.Cancelled()) return std::nullopt;
        // A failure other than IoError adds "key: reason" to `skipped` and the run goes on. An
        // IoError ends the whole run.
        try {
            const auto entry = stored.find(key);
            if (entry == stored.end()) throw InputError("ライブラリにありません");
            RaceDay day;
            LoadStoredDay(dataFolder, entry->second, day);
            // Every race first: a day whose statistics cannot be used keeps its stored analysis whole.
            std::vector<RaceAnalysis> analyses;
            for (int r = 0; r < day.RaceCount; ++r) {
                analyses.push_back(AnalyseRace(day, r, folders, PopularityInput{}, now));
                // A statistics message on any race skips the whole day before any update, so the
                // copy keeps that day's stored marks.
                if (!analyses.back().statisticsMessage.empty())
                    throw InputError(analyses.back().statisticsMessage);
            }
            for (int r = 0; r < day.RaceCount; ++r) {
                const RaceAnalysis& a = analyses[static_cast<std::size_t>(r)];
                // The race is found by day, the course code of its den1 line, and its race number.
                // A race the database lacks is skipped, and Reset makes the statement reusable
                // either way.
                findRace.Bind(1, dayId)
                    .Bind(2, FieldText(day.Den1Line[static_cast<std::size_t>(r)], layout::Den1::CourseCode))
                    .Bind(3, a.raceNumber);
                if (!findRace.Step()) {
                    findRace.Reset();
                    continue;
                }
                const std::int64_t raceId = findRace.Int64(0);
                findRace.Reset();
                for (int k = 0; k < a.RunnerCount(); ++k) {
                    const auto i = static_cast<std::size_t>(k);
                    // Runner rows are matched by race and horse number. A number the database
                    // lacks updates nothing.
                    updateRunner.Bind(1, a.runners[i].markOrder)
                        .Bind(2, a.RunnerForms[i].PointType)
                        .Bind(3, raceId)
                        .Bind(4, a.runners[i].horse);
                    updateRunner.Run();
                }
                // A race without marks gets marks 0 and empty tickets, replacing what the copy
                // held.
                updateRace.Bind(1, a.HasMarks() ? 1 : 0)
                    .Bind(2, a.HasMarks() ? JoinTickets(a.tickets) : std::string())
                    .Bind(3, raceId);
                updateRace.Run();
            }
        } catch (const IoError&) {
            throw;
        } catch (const std::exception& e) {
            skipped.push_back(key + ": " + e.what());
        }
        // Every day counts toward progress, whether skipped or not.
        progress(++done, static_cast<int>(days.size()));
    }
    write.Commit();
    // RunBacktest reads the updated copy in the temporary folder, which is removed once it
    // returns.
    return RunBacktest(aside, query);
}

}  // namespace lunavel
