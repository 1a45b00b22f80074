// The desktop program on the offscreen platform: the main window created up to its first race
// painted (in a running process; bench_gui_start measures the whole program), and stepping to the
// next race with the grid painted again. Budget: the next race within one frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QWindow>

#include <memory>

#include "bench_support.h"
#include "core/text/cp932.h"
#include "gui/MainWindow.h"
#include "gui/QtSettingsStore.h"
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

// ShowRace of the next race of a 36-race day plus the repaint of the grid. The grid keeps the layouts
// of fewer cell texts than the 36 races bring, so a race's cells are laid out anew on every visit,
// as for a race seen for the first time.
void BM_NextRaceAndRepaint(benchmark::State& state) {
    lunavel::bench::App();
    QtSettingsStore settings(SettingsFile("gui-next"));
    MainWindow window(settings, QString(), lunavel::bench::BigDayFolder());
    window.show();
    // Painting needs the window on screen.
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    PaintCounter paints;
    window.Grid()->viewport()->installEventFilter(&paints);
    const int races = window.Session().Day.RaceCount;
    int r = 0;
    for (auto _ : state) {
        r = (r + 1) % races;
        window.ShowRace(r);
        window.Grid()->viewport()->repaint();
    }
    state.counters["races"] = races;
    state.counters["paints"] = static_cast<double>(paints.count);
}
BENCHMARK(BM_NextRaceAndRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
