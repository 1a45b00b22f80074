#include "core/import/import_archive.h"

#include <system_error>
#include <utility>

#include "core/error.h"
#include "core/fileio.h"
#include "core/library/day_library.h"
#include "core/results/results_db.h"
#include "core/staging/staging.h"

namespace lunavel {

namespace fs = std::filesystem;

ImportResult ImportArchive(const fs::path& archive, const fs::path& dataFolder, RaceDay& day,
                           const ImportProgress& progress) {
    ImportResult result;
    result.message = ArchiveRefusal(archive);
    if (!result.message.empty()) return result;

    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    if (ec || !fs::is_directory(dataFolder, ec)) throw IoError(IoMessage("作成できません", dataFolder));
    // One writer at a time from here to the library entry: a second import of the same or another
    // day waits, so two never mix their files.
    const ChangeHold hold(dataFolder);

    // The new day is written, converted and loaded in a folder of its own; the data folder and the
    // loaded day change only when all of that worked, so a failure leaves the old day whole.
    const StagingFolder staging(dataFolder);
    result.message = ExtractDayArchive(archive, staging.path(), progress);
    if (!result.message.empty()) return result;

    // Said before the odds left from the earlier day are sorted out below: only the archives count.
    const std::string oddsWarning = MissingOddsWarning(archive, staging.path());

    RaceDay newDay = day;
    RaceDayFiles newFiles = FilesOfNewDay(staging.path(), dataFolder);
    result.loaded = newDay.LoadRaceDay(newFiles);
    // The odds file that stays with the day holds its own races' lines only, whichever archive (or
    // earlier import) it came from.
    if (result.loaded) newFiles = KeepOwnOdds(newFiles, staging.path());
    // The library entry is written before anything is committed, so a failure there (a full disk)
    // still leaves the old day whole; a day without races has nothing to keep.
    PreparedDay stored;
    if (result.loaded && newDay.RaceCount > 0) {
        try {
            stored = PrepareDay(dataFolder, newFiles, newDay);
        } catch (const InputError&) {
            // A day whose date cannot be read is shown, only not kept.
        }
    }
    // The last moment a cancel can leave everything as it was.
    if (progress.Cancelled()) return {};
    // The day and its library entry as one step; the entry's summary reaches the disk together with
    // the day's files. From here the new day is current: an entry that cannot be put in place is
    // reported beside it, never as a failed import.
    const std::string storing = stored.Key();
    const std::string notStored = stored.CommitWithDay(staging.path(), dataFolder);
    day = std::move(newDay);
    const bool installed = notStored.empty();
    if (!installed) result.message = kNotStoredMessage + notStored;
    // The results database follows the library in the same hold; when it cannot, the day stays
    // stored and the database is brought up to date when it is next used.
    if (installed && !storing.empty()) {
        const std::string problem = UpdateResultsAfterStore(dataFolder, storing);
        if (!problem.empty()) result.message = problem;
    }
    if (result.loaded && !oddsWarning.empty())
        result.message = oddsWarning + (result.message.empty() ? "" : "\r\n\r\n" + result.message);
    return result;
}

}  // namespace lunavel
