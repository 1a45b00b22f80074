// The exports that walk a whole day: the external index file and the HTML newsletter of a 36-race
// day (three pages), each written to a file.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/export/buy_file.h"
#include "core/export/newsletter.h"
#include "core/session/race_session.h"

namespace {

// Shared by both benchmarks. It loads the session's day and, on failure, marks the benchmark as
// skipped, so the caller can return before anything is timed.
bool LoadBigDay(lunavel::RaceSession& session, benchmark::State& state) {
    if (session.LoadRaceDay()) return true;
    state.SkipWithError("no day");
    return false;
}

void BM_IndexFileDay36(benchmark::State& state) {
    lunavel::RaceSession session(lunavel::bench::BigDayFolder());
    if (!LoadBigDay(session, state)) return;
    // Every iteration writes to this same path, so each run overwrites the previous output.
    const auto out = lunavel::bench::MakeTempFolder("index") / "lv090607.idx";
    const lunavel::WalkControl quiet;
    // The lambda captures the session by reference, so it must not outlive the session. The writer
    // calls it with each race index r, and the session analyses that race on demand.
    const lunavel::RaceAnalyser analyse = [&session](int r) { return session.Analyse(r); };
    for (auto _ : state)
        lunavel::WriteIndexFile(session.Day, analyse, out, true, quiet);
    state.counters["races"] = session.Day.RaceCount;
}
BENCHMARK(BM_IndexFileDay36)->Unit(benchmark::kMillisecond);

void BM_NewsletterDay36(benchmark::State& state) {
    lunavel::RaceSession session(lunavel::bench::BigDayFolder());
    if (!LoadBigDay(session, state)) return;
    const auto out = lunavel::bench::MakeTempFolder("newsletter");
    const lunavel::WalkControl quiet;
    const lunavel::RaceAnalyser analyse = [&session](int r) { return session.Analyse(r); };
    // Only the last iteration's page count is kept and reported.
    std::size_t pages = 0;
    for (auto _ : state)
        pages = lunavel::WriteNewsletter(session.Day, analyse, out, true, quiet).size();
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_NewsletterDay36)->Unit(benchmark::kMillisecond);

}  // namespace
