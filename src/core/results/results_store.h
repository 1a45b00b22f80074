#pragma once

#include <filesystem>
#include <memory>

#include "core/results/sqlite.h"

// What the results database's readers and writers share: its schema and how a file is checked and
// opened. Not for the programs; they use results_db.h and backtest.h.
namespace lunavel {

// The schema this program writes; a file of a newer one is refused.
inline constexpr int kResultsSchemaVersion = 2;
// Marks the file as ours (PRAGMA application_id), so another program's database is refused.
inline constexpr int kResultsApplicationId = 0x4C4E5652;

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
