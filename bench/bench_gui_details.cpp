// The horse details window: the core fill of one horse (labels and past-race table), the window's
// fill of one horse, and opening it on a horse with the chooser rebuilt and the window painted.
// Budget: a fill under 5 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>

#include "bench_support.h"
#include "core/session/race_session.h"
#include "core/text/cp932.h"
#include "core/views/details.h"
#include "gui/HorseDetailsWindow.h"
#include "gui/QtSettingsStore.h"
#include "gui_bench_app.h"

namespace {

// A session on the big day's race 10 (18 runners in the sample day's main race slot).
lunavel::RaceSession& Session() {
    static lunavel::RaceSession* session = [] {
        auto* created = new lunavel::RaceSession(lunavel::bench::BigDayFolder());
        created->LoadRaceDay();
        created->ShowRace(10);
        return created;
    }();
    return *session;
}

void BM_FillHorseDetailsCore(benchmark::State& state) {
    lunavel::RaceSession& session = Session();
    const int runners = session.Shown().RunnerCount();
    lunavel::HorseDetails details;
    int horse = 1;
    for (auto _ : state) {
        lunavel::FillHorseDetails(details, session.Shown(), horse);
        benchmark::DoNotOptimize(details.rows[4].cells[1].data());
        horse = horse % runners + 1;
    }
    state.counters["runners"] = runners;
}
BENCHMARK(BM_FillHorseDetailsCore)->Unit(benchmark::kMicrosecond);

void BM_FillHorseDetailsWindow(benchmark::State& state) {
    lunavel::bench::App();
    lunavel::RaceSession& session = Session();
    const std::filesystem::path folder = lunavel::bench::MakeTempFolder("details-fill");
    QtSettingsStore settings(QString::fromStdString((folder / "Lunavel.ini").string()));
    HorseDetailsWindow window(session, settings);
    window.OpenHorseDetails(1, true);
    const int runners = session.Shown().RunnerCount();
    int i = 0;
    for (auto _ : state) {
        window.FillHorseDetails(i);
        i = (i + 1) % runners;
    }
}
BENCHMARK(BM_FillHorseDetailsWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a race change does to the visible window (chooser rebuilt, horse 1), plus painting it.
void BM_OpenHorseDetailsAndPaint(benchmark::State& state) {
    lunavel::bench::App();
    lunavel::RaceSession& session = Session();
    const std::filesystem::path folder = lunavel::bench::MakeTempFolder("details-open");
    QtSettingsStore settings(QString::fromStdString((folder / "Lunavel.ini").string()));
    HorseDetailsWindow window(session, settings);
    window.OpenHorseDetails(1, true);
    const int runners = session.Shown().RunnerCount();
    int n = 1;
    for (auto _ : state) {
        window.OpenHorseDetails(n, false);
        benchmark::DoNotOptimize(window.grab());
        n = n % runners + 1;
    }
}
BENCHMARK(BM_OpenHorseDetailsAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
