// The backtest window's two pictures on the offscreen platform, for a 40-day generated season.
// Budget: both pictures redrawn under 16.7 ms (one frame at 60 Hz).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench_support.h"
#include "core/data/race_day.h"
#include "core/import/import_archive.h"
#include "core/results/backtest.h"
#include "core/results/results_db.h"
#include "gui/BacktestChart.h"
#include "gui_bench_app.h"

namespace {

namespace fs = std::filesystem;

// A season of 40 days (two courses of six races a day), imported into a fresh data folder once.
const fs::path& SeasonData() {
    static const fs::path data = [] {
        const fs::path archives = lunavel::bench::MakeTempFolder("backtest-season");
        const std::string command = "python3 '" + std::string(LUNAVEL_SEASON_TOOL) + "' 11 40 '" +
                                    archives.string() + "' --courses 2 --races-per-course 6 >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the season generator failed\n");
            std::abort();
        }
        std::vector<fs::path> days;
        for (const fs::directory_entry& e : fs::directory_iterator(archives))
            if (e.path().filename().string().starts_with("hb")) days.push_back(e.path());
        std::sort(days.begin(), days.end());
        const fs::path folder = lunavel::bench::MakeTempFolder("backtest-library");
        for (const fs::path& archive : days) {
            lunavel::RaceDay day;
            if (!lunavel::ImportArchive(archive, folder, day).loaded) std::abort();
        }
        lunavel::UpdateResults(folder);
        return folder;
    }();
    return data;
}

// Both pictures painted at the size they have in the window at its default size, into an image as
// a widget's backing store is (the widget's paintEvent is this one call).
void RedrawBoth(benchmark::State& state, lunavel::BacktestGrouping by) {
    lunavel::bench::App();
    lunavel::BacktestQuery query;
    query.by = by;
    const lunavel::BacktestResult result = lunavel::RunBacktest(SeasonData(), query);
    QImage image(550, 380, QImage::Format_ARGB32_Premultiplied);
    const QRectF target(0, 0, 550, 380);
    for (auto _ : state) {
        for (const auto picture :
             {lunavel::gui::BacktestPicture::Rates, lunavel::gui::BacktestPicture::Return}) {
            QPainter painter(&image);
            lunavel::gui::PaintBacktestPicture(painter, target, picture, result);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["groups"] = static_cast<double>(result.groups.size());
    state.counters["days"] = static_cast<double>(result.series.size());
}

void BM_BacktestPicturesByMark(benchmark::State& state) {
    RedrawBoth(state, lunavel::BacktestGrouping::Mark);
}
BENCHMARK(BM_BacktestPicturesByMark)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BacktestPicturesByPopularity(benchmark::State& state) {
    RedrawBoth(state, lunavel::BacktestGrouping::Popularity);
}
BENCHMARK(BM_BacktestPicturesByPopularity)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
