#include "core/session/window_commands.h"

#include <gtest/gtest.h>

namespace lunavel {
namespace {

TEST(WindowCommands, EnabledByWorkerDayAndRace) {
    const CommandNeeds none{};
    const CommandNeeds idle{true, false, false};
    const CommandNeeds day{false, true, false};
    const CommandNeeds race{false, false, true};
    const CommandNeeds idleRace{true, false, true};
    struct Case {
        CommandNeeds needs;
        CommandState state;
        bool enabled;
    };
    const Case cases[] = {
        // No day: only what needs nothing and the worker's commands while it is idle.
        {none, {false, false, false}, true},
        {idle, {false, false, false}, true},
        {day, {false, false, false}, false},
        {race, {false, false, false}, false},
        // A day whose first race could not be shown: the whole-day commands, not the race's.
        {day, {false, true, false}, true},
        {race, {false, true, false}, false},
        {race, {false, true, true}, true},
        // Work running: a race shown does not switch back on what waits for the worker.
        {idleRace, {true, true, true}, false},
        {idleRace, {false, true, true}, true},
        {race, {true, true, true}, true},
        {idle, {true, false, false}, false},
        {none, {true, false, false}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandEnabled(c.needs, c.state), c.enabled)
            << c.needs.idleWorker << c.needs.day << c.needs.race << " / " << c.state.workRunning
            << c.state.dayLoaded << c.state.raceShown;
    }
}

TEST(WindowCommands, StatusTexts) {
    EXPECT_EQ(PastEndMessage(true), "最終レースです。");
    EXPECT_EQ(PastEndMessage(false), "最初のレースです。");
    EXPECT_EQ(WrittenMessage("外部指数ファイル", "/home/u/lv090607.idx"),
              "外部指数ファイルを /home/u/lv090607.idx に書き出しました。");
    EXPECT_EQ(ImportedMessage("/d/hb090607.lzh", false), "/d/hb090607.lzh を読み込みました。");
    EXPECT_EQ(ImportedMessage("/d/hb090607.lzh", true), "/d/hb090607.lzh をダウンロードして読み込みました。");
    EXPECT_NE(ReplacePagesQuestion("/home/u/html").find("/home/u/html"), std::string::npos);
}

TEST(WindowCommands, RememberedRaceFoundOnlyInItsDay) {
    RaceDay day;
    day.RaceCount = 3;
    for (int r = 0; r < 3; ++r) {
        day.Races[static_cast<std::size_t>(r)].RaceDate = "2009/06/07(日)";
        day.Races[static_cast<std::size_t>(r)].RaceCourse = r < 2 ? "東京" : "阪神";
        day.Races[static_cast<std::size_t>(r)].RaceNumber = r < 2 ? "0" + std::to_string(r + 1) : "01";
    }
    // 阪神1R is told from 東京1R; each race finds itself.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(FindRememberedRace(day, RememberedRaceName(day, r)), r);
    EXPECT_EQ(RememberedRaceName(day, -1), "");
    EXPECT_EQ(RememberedRaceName(day, 3), "");
    EXPECT_EQ(FindRememberedRace(day, ""), -1);

    // Another day's race is not taken for the same number of this one.
    RaceDay other = day;
    for (int r = 0; r < 3; ++r)
        other.Races[static_cast<std::size_t>(r)].RaceDate = "2009/06/06(土)";
    EXPECT_EQ(FindRememberedRace(other, RememberedRaceName(day, 1)), -1);
}

TEST(WindowCommands, StoredSortKeyTakesOnlyKnownOrders) {
    EXPECT_EQ(StoredSortKey(static_cast<int>(SortKey::TotalPoint)), SortKey::TotalPoint);
    EXPECT_EQ(StoredSortKey(static_cast<int>(SortKey::Mark)), SortKey::Mark);
    for (const int bad : {1, 9, -1, 1000})
        EXPECT_EQ(StoredSortKey(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace lunavel
