#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/card/race_card.h"
#include "core/data/race_day.h"

// Which commands of the main window may run, and what its status bar says when one has run or
// could not: rules of the program, whatever draws them.
namespace lunavel {

// What a command needs besides the user asking for it.
struct CommandNeeds {
    bool idleWorker = false;  // nothing replaces or walks the day meanwhile
    bool day = false;         // a race day is loaded (the whole-day exports, the race list)
    bool race = false;        // a race is shown (the map, printing, moving on, the bet window)
};

// The window's state the needs are weighed against.
struct CommandState {
    bool workRunning = false;
    bool dayLoaded = false;
    bool raceShown = false;
};

// One place for both rules: a command that waits for the worker or needs a day or a race is off
// while it lacks them.
bool CommandEnabled(const CommandNeeds& needs, const CommandState& state);

// The status bar after moving past either end of the day: "最終レースです。" after the last race,
// "最初のレースです。" before the first.
std::string PastEndMessage(bool forward);

// The status bar after a file or folder was written: "<what>を <path> に書き出しました。".
std::string WrittenMessage(std::string_view what, std::string_view path);

// The status bar after an archive was read: "<path> を読み込みました。"; after a download
// "<path> をダウンロードして読み込みました。".
std::string ImportedMessage(std::string_view path, bool downloaded);

// The question before newsletter pages replace those already in `folder`.
std::string ReplacePagesQuestion(std::string_view folder);

// The text that names race r of `day` across restarts (its date, course and number): the same race
// is found again in the same day, and a different day finds none. "" when r is not a race of it.
std::string RememberedRaceName(const RaceDay& day, int r);

// The index of the race `name` names in `day`; -1 when none does (another day, or "").
int FindRememberedRace(const RaceDay& day, std::string_view name);

// The sort order stored as its number; nullopt for a number that names none.
std::optional<SortKey> StoredSortKey(int stored);

// How long a confirmation stays in the status bar, in milliseconds.
inline constexpr int kConfirmationMilliseconds = 6000;

}  // namespace lunavel
