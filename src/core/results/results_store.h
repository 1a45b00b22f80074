#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/betting/bets.h"
#include "core/results/sqlite.h"

// What the results database's readers and writers share: its schema and how a file is checked and
// opened. Not for the programs; they use results_db.h and backtest.h.
namespace lunavel {

// The schema this program writes; a file of a newer one is refused.
inline constexpr int kResultsSchemaVersion = 3;
// Marks the file as ours (PRAGMA application_id), so another program's database is refused.
inline constexpr int kResultsApplicationId = 0x4C4E5652;

// The view `run` holds every runner of a stored race with its race's facts and the one rule of a
// counted run: `counted` (its result is known and it ran: not 取消 or 除外), `placed` (its finish
// comes from its own later record; the place figures count these alone), `staked` (it has listed
// odds) and `paid` (yen back on 100 yen at those odds). The backtest and the statistics sets count
// from it alone.
// A race's proposed tickets as the database keeps them: each kind's tickets with a comma after
// each, the kinds 馬連, 馬単, 3連複, 3連単 each closed by a semicolon.
std::string JoinTickets(const TicketLists& tickets);

// Opens the results database for reading. Throws InputError when it is missing, not a results
// database or of a newer schema; IoError when it cannot be opened.
std::unique_ptr<sqlite::Database> OpenResultsForRead(const std::filesystem::path& file);

// Opens or creates the database at `file` for writing and migrates an older schema step by step to
// kResultsSchemaVersion; `migrated` says whether any step ran. The caller holds the data folder's
// ChangeHold. Throws InputError when the file is not a results database or newer (it is left).
std::unique_ptr<sqlite::Database> OpenResultsForWrite(const std::filesystem::path& file, bool& migrated);

// Makes an empty database's schema as version `version` (1 … kResultsSchemaVersion) of the program
// wrote it; for the tests of the migration.
void CreateResultsSchema(sqlite::Database& db, int version);

}  // namespace lunavel
