// The desktop program on the offscreen platform: the main window created up to its first race
// painted (in a running process; bench_gui_start measures the whole program), and stepping to the
// next race with the grid painted again. Budget: the next race within a quarter of a frame (4 ms)
// for the 36-race day's largest race.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QWindow>

#include <memory>

#include "bench_support.h"
#include "core/text/cp932.h"
#include "gui/MainWindow.h"
#include "gui/QtSettingsStore.h"
#include "gui/RaceGridDelegate.h"
#include "gui/RaceGridView.h"
#include "gui_bench_app.h"

namespace {

QString SettingsFile(const char* name) {
    const std::filesystem::path folder = lunavel::bench::MakeTempFolder(name);
    return QString::fromStdString((folder / "Lunavel.ini").string());
}

// Window created, shown (the stored day loads and race 0 is shown) and painted, then closed.
void BM_ColdStartToFirstRace(benchmark::State& state) {
    lunavel::bench::App();
    const std::filesystem::path day = lunavel::bench::BigDayFolder();
    const QString ini = SettingsFile("gui-cold");
    int rows = 0;
    for (auto _ : state) {
        QtSettingsStore settings(ini);
        auto window = std::make_unique<MainWindow>(settings, QString(), day);
        window->show();
        benchmark::DoNotOptimize(window->grab());
        rows = window->Grid()->model()->rowCount();
        window.reset();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ColdStartToFirstRace)->Unit(benchmark::kMillisecond)->UseRealTime();

struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

// ShowRace of the next race plus the repaint of the grid, stepping to the 36-race day's largest race
// from the race before it. While the clock stands the grid forgets every layout and shows the race
// before, and the window handles its waiting events as it does before the user's next step (it
// prepares the next race then): the step finds laid out only what that race showed or prepared, as
// when the largest race is seen for the first time. (The day repeats its first twelve races, so a
// grid that had seen the whole day would know the largest race's texts already.)
void BM_NextRaceAndRepaint(benchmark::State& state) {
    lunavel::bench::App();
    QtSettingsStore settings(SettingsFile("gui-next"));
    MainWindow window(settings, QString(), lunavel::bench::BigDayFolder());
    window.show();
    // Painting needs the window on screen.
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    bool prepared = false;
    QObject::connect(&window, &MainWindow::nextRacePrepared, [&prepared] { prepared = true; });
    PaintCounter paints;
    window.Grid()->viewport()->installEventFilter(&paints);
    const lunavel::RaceDay& day = window.Session().Day;
    int largest = 1;
    for (int r = 1; r < day.RaceCount; ++r) {
        if (day.RunnerCountOf(r) > day.RunnerCountOf(largest)) largest = r;
    }
    for (auto _ : state) {
        state.PauseTiming();
        window.Grid()->Delegate().ForgetLayouts();
        window.ShowRace(largest - 1);
        prepared = false;
        window.Grid()->viewport()->repaint();
        while (!prepared)
            QCoreApplication::processEvents();
        state.ResumeTiming();
        window.ShowRace(largest);
        window.Grid()->viewport()->repaint();
    }
    state.counters["race"] = largest;
    state.counters["runners"] = day.RunnerCountOf(largest);
    state.counters["paints"] = static_cast<double>(paints.count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NextRaceAndRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
