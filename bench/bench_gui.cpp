// The desktop program on the offscreen platform: a cold start of the main window up to the first
// race painted, and stepping to the next race with the grid painted again. Budgets: cold start
// under 1 s, next race under 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QWindow>

#include <memory>

#include "bench_support.h"
#include "core/text/cp932.h"
#include "gui/QtSettingsStore.h"
#include "gui/RaceGridView.h"
#include "gui/TfrmLunavel.h"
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
        auto window = std::make_unique<TfrmLunavel>(settings, QString(), day);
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

// ShowRace of the next race of a 36-race day plus the repaint of the grid.
void BM_NextRaceAndRepaint(benchmark::State& state) {
    lunavel::bench::App();
    QtSettingsStore settings(SettingsFile("gui-next"));
    TfrmLunavel window(settings, QString(), lunavel::bench::BigDayFolder());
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
