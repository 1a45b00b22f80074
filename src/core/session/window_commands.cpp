/*
 * Pure helpers the main window draws on: whether a command may run given what the window has, the
 * Japanese status-bar and question texts, and the date-course-number name that lets a race be
 * found again after a restart. The sort-key check turns a stored number back into a key.
 */
#include "core/session/window_commands.h"

namespace lunavel {

// Each need is checked on its own and any unmet one disables, so a command with no needs set is
// always enabled.
bool CommandEnabled(const CommandNeeds& needs, const CommandState& state) {
    if (needs.idleWorker && state.workRunning) return false;
    // A shown race implies its day; a day may be loaded with none of its races shown (an error).
    if (needs.day && !state.dayLoaded) return false;
    if (needs.race && !state.raceShown) return false;
    return true;
}

std::string PastEndMessage(bool forward) {
    return forward ? "最終レースです。" : "最初のレースです。";
}

std::string WrittenMessage(std::string_view what, std::string_view path) {
    return std::string(what) + "を " + std::string(path) + " に書き出しました。";
}

std::string ImportedMessage(std::string_view path, bool downloaded) {
    return std::string(path) + (downloaded ? " をダウンロードして読み込みました。" : " を読み込みました。");
}

std::string RememberedRaceName(const RaceDay& day, int r) {
    // Both RaceCount and Races.size() bound r, so a day whose header list is shorter than its
    // count gives "" rather than reading past the vector.
    if (r < 0 || r >= day.RaceCount || static_cast<std::size_t>(r) >= day.Races.size()) return {};
    const RaceHeader& race = day.Races[static_cast<std::size_t>(r)];
    return race.RaceDate + " " + race.RaceCourse + " " + race.RaceNumber;
}

int FindRememberedRace(const RaceDay& day, std::string_view name) {
    // An empty name matches nothing, even before the day is scanned.
    if (name.empty()) return -1;
    // The scan returns the first race whose name matches.
    for (int r = 0; r < day.RaceCount; ++r)
        if (RememberedRaceName(day, r) == name) return r;
    return -1;
}

std::optional<SortKey> StoredSortKey(int stored) {
    // Only these eight keys are accepted; any other stored number gives nullopt instead of an
    // unchecked cast to the enum.
    for (const SortKey key :
         {SortKey::Mark, SortKey::HorseNumber, SortKey::Weight, SortKey::Type, SortKey::Popularity,
          SortKey::TotalPoint, SortKey::WinPoint, SortKey::ReturnPoint})
        if (static_cast<int>(key) == stored) return key;
    return std::nullopt;
}

std::string ReplacePagesQuestion(std::string_view folder) {
    return "フォルダ " + std::string(folder) +
           " には既に出力したページがあります。\r\n置き換えてもよろしいですか？";
}

}  // namespace lunavel
