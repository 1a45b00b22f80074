#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/card/race_session.h"
#include "core/export/batch_walk.h"

// The partner product's buy file (.kmi), its external index file (.idx) and the batch buy file of
// the whole day (.kmi). Lines are built in memory; the Write functions put them into a file.
namespace lunavel {

// Appends the buy lines of race `raceIndex` to `list`: the rank comment line ("'rank=…") when
// `withRank`, then 19-character ticket lines (course, yyyymmdd, race number, bet kind digit, ticket):
// 9 of 馬連 "3", 10 of 馬単 "5", then 16 of 3連複 "6" or every 3連単 "7". The header line is race
// `raceIndex`'s; marks and tickets are the session's current ones, so the race must be the shown
// one. Nothing when ◎ is 0. Throws InputError when the race index is no race of the day.
void MakeBuyLines(std::vector<std::string>& list, const RaceSession& session, int raceIndex, bool withRank);

// Appends one line per runner of the shown race: course, yyyymmdd, race number (race `raceIndex`'s
// header line), horse number, HorseName, TotalPoint "#0.0" or empty when 0 — joined by ",".
// Throws InputError when the race index is no race of the day.
void MakeIndexLines(std::vector<std::string>& list, const RaceSession& session, int raceIndex);

// Default file names: "kaime.kmi"; "lv" + yymmdd of the first race + ".idx" / ".kmi".
std::string BuyFileName();
std::string IndexFileName(const RaceDay& day);
std::string BatchBuyFileName(const RaceDay& day);

// The buy file of the shown race (no rank line); empty when no race is shown or nothing is marked.
std::vector<std::string> BuyFileLines(const RaceSession& session);
// "展開Ｐ", then the index lines of every race, through the batch walk (an abort keeps the races
// done). Returns the lines; `completed` (when given) tells whether every race
// was walked.
std::vector<std::string> IndexFileLines(RaceSession& session, BatchObserver& observer,
                                        bool* completed = nullptr);
// The buy lines with rank comment lines of every race, through the batch walk (as IndexFileLines).
std::vector<std::string> BatchBuyFileLines(RaceSession& session, BatchObserver& observer,
                                           bool* completed = nullptr);

// Write the files: an existing file is replaced only when `replace`; otherwise InputError
// ("同名のファイルが存在します。") before anything is walked or written. IoError when writing fails.
void WriteBuyFile(const RaceSession& session, const std::filesystem::path& path, bool replace);
void WriteIndexFile(RaceSession& session, const std::filesystem::path& path, bool replace,
                    BatchObserver& observer);
void WriteBatchBuyFile(RaceSession& session, const std::filesystem::path& path, bool replace,
                       BatchObserver& observer);

}  // namespace lunavel
