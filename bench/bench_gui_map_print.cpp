// The development map and printing on the offscreen platform. Budgets: the map redrawn for a race
// under 10 ms, a race printed to a PDF file under 500 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>

#include <memory>

#include "bench_support.h"
#include "core/session/race_session.h"
#include "core/text/cp932.h"
#include "core/views/map.h"
#include "gui/DevelopmentMapWindow.h"
#include "gui/MapChart.h"
#include "gui/Printing.h"
#include "gui/QtSettingsStore.h"
#include "gui/RaceGridModel.h"
#include "gui_bench_app.h"

namespace {

// The 18-runner main race of the sample day.
std::unique_ptr<lunavel::RaceSession> MainRace() {
    auto session = std::make_unique<lunavel::RaceSession>(lunavel::bench::BigDayFolder());
    session->LoadRaceDay();
    session->ShowRace(10);
    return session;
}

// The map window's work when a race is shown: the map built, the legend set, the chart painted.
void BM_MapRedraw(benchmark::State& state) {
    lunavel::bench::App();
    const auto session = MainRace();
    QtSettingsStore settings(
        QString::fromStdString((lunavel::bench::MakeTempFolder("map-redraw") / "Lunavel.ini").string()));
    DevelopmentMapWindow window(*session, settings, nullptr);
    window.show();
    for (auto _ : state) {
        window.RebuildMap();
        window.Chart().repaint();
    }
    state.counters["runners"] = static_cast<double>(session->Shown().RunnerForms.size());
}
BENCHMARK(BM_MapRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The race printed to a PDF file, from the printer set up to the file closed.
void BM_PrintRaceToPdf(benchmark::State& state) {
    lunavel::bench::App();
    const auto session = MainRace();
    const lunavel::gui::RaceGridModel model(*session);
    const std::string pdf = (lunavel::bench::MakeTempFolder("print-race") / "race.pdf").string();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        if (!lunavel::gui::PrintRace(printer, *session, model, false)) state.SkipWithError("print failed");
    }
}
BENCHMARK(BM_PrintRaceToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The map page printed to a PDF file.
void BM_PrintMapToPdf(benchmark::State& state) {
    lunavel::bench::App();
    const auto session = MainRace();
    const std::string pdf = (lunavel::bench::MakeTempFolder("print-map") / "map.pdf").string();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        if (!lunavel::gui::PrintMapPage(printer, *session, false)) state.SkipWithError("print failed");
    }
}
BENCHMARK(BM_PrintMapToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The map of the main race alone, without a window.
void BM_BuildMap(benchmark::State& state) {
    const auto session = MainRace();
    for (auto _ : state)
        benchmark::DoNotOptimize(lunavel::BuildMap(session->Shown().RunnerForms, true));
}
BENCHMARK(BM_BuildMap)->Unit(benchmark::kMicrosecond);

}  // namespace
