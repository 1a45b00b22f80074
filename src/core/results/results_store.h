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
inline constexpr int kResultsSchemaVersion = 2;
// Marks the file as ours (PRAGMA application_id), so another program's database is refused.
inline constexpr int kResultsApplicationId = 0x4C4E5652;

// What the backtest reads of one runner, kept per race in race.summary (kRunnerFactsSize bytes a
// runner) so that a query over years reads one row a race: horse number, mark order, type code
// (TypeCode), popularity, result state, finish, then the listed odds in tenths (four bytes, little
// endian; 0 none).
inline constexpr std::size_t kRunnerFactsSize = 10;
struct RunnerFacts {
    int horse = 0;
    int mark = 99;
    int type = 0;  // 0 none, 1 SS, 2 S, 3 M, 4 D
    int popularity = 0;
    int state = 0;  // ResultState
    int finish = 0;
    int odds = 0;
};
std::string PackRunnerFacts(const std::vector<RunnerFacts>& runners);
std::vector<RunnerFacts> UnpackRunnerFacts(std::string_view bytes);
// "SS" 1, "S" 2, "M" 3, "D" 4, anything else 0; TypeText the other way ("" for 0).
int TypeCode(std::string_view type);
const char* TypeText(int code);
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
