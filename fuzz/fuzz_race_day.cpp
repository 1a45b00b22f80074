// A race day's four record files through LoadRaceDay, ShowRace of every race and the exports built
// from them (buy file, index file, batch buy file, newsletter pages). Input: the files
// mol_den1.md2, mol_den2.md2, mol_uma.md2 and mol_ods.md2 joined by 0x1E bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error.h"
#include "core/export/buy_file.h"
#include "core/export/newsletter.h"
#include "core/session/race_session.h"
#include "fuzz_support.h"

namespace {

using namespace lunavel;

// A refusal the program shows to the user is a correct outcome; anything else escapes and is a finding.
template <typename F>
void Refusable(F&& f) {
    try {
        f();
    } catch (const ConversionError&) {
    } catch (const InputError&) {
    } catch (const IoError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = fuzz::WorkFolder() / "day";
    fuzz::ResetFolder(folder);
    const std::vector<std::string> parts = fuzz::SplitParts(data, size, 4);
    const RaceDayFiles files = RaceDayFiles::In(folder);
    fuzz::WriteBytes(files.den1, parts[0]);
    fuzz::WriteBytes(files.den2, parts[1]);
    fuzz::WriteBytes(files.uma, parts[2]);
    fuzz::WriteBytes(files.ods, parts[3]);

    RaceSession session(folder);
    bool loaded = false;
    Refusable([&] { loaded = session.LoadRaceDay(); });
    if (!loaded) return 0;

    for (int r = 0; r < session.Day.RaceCount; ++r) {
        Refusable([&] {
            session.ShowRace(r);
            const RaceAnalysis& race = session.Shown();
            (void)BuyFileLines(session.Day, race);
            std::vector<std::string> lines;
            MakeIndexLines(lines, session.Day, race);
            MakeBuyLines(lines, session.Day, race, true);
            HtmlGrid grid;
            FillHtmlGrid(race, grid);
            (void)ResultTableLines(grid);
            (void)RaceHtml(race, grid);
        });
    }
    const WalkControl walk;
    const RaceAnalyser analyse = [&session](int r) { return session.Analyse(r); };
    Refusable([&] { (void)IndexFileLines(session.Day, analyse, walk); });
    Refusable([&] { (void)BatchBuyFileLines(session.Day, analyse, walk); });
    Refusable([&] { (void)MakeNewsletter(session.Day, analyse, walk); });
    return 0;
}
