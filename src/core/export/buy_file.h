#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/card/race_analysis.h"
#include "core/data/race_day.h"
#include "core/export/day_walk.h"

// The partner product's buy file (.kmi), its external index file (.idx) and the batch buy file of
// the whole day (.kmi). Lines are built in memory; the Write functions put them into a file.
namespace lunavel {

// Appends the buy lines of the analysed race to `list`: the rank comment line ("'rank=…") when
// `withRank`, then 19-character ticket lines (course, yyyymmdd, race number, bet kind digit, ticket):
// 9 of 馬連 "3", 10 of 馬単 "5", then 16 of 3連複 "6" or every 3連単 "7". The key comes from the race's
// header line of `day`. Nothing when ◎ is 0. Throws InputError when the race is no race of the day.
void MakeBuyLines(std::vector<std::string>& list, const RaceDay& day, const RaceAnalysis& race,
                  bool withRank);

// Appends one line per runner of the analysed race: course, yyyymmdd, race number (its header line
// of `day`), horse number, HorseName, TotalPoint "#0.0" or empty when 0 — joined by ",".
// Throws InputError when the race is no race of the day.
void MakeIndexLines(std::vector<std::string>& list, const RaceDay& day, const RaceAnalysis& race);

// Default file names: "kaime.kmi"; "lv" + yymmdd of the first race + ".idx" / ".kmi".
std::string BuyFileName();
std::string IndexFileName(const RaceDay& day);
std::string BatchBuyFileName(const RaceDay& day);

// The buy file of one race (no rank line); empty when nothing is marked.
std::vector<std::string> BuyFileLines(const RaceDay& day, const RaceAnalysis& race);
// "展開Ｐ", then the index lines of every race, through the walk (a cancel keeps the races done).
// `completed` (when given) tells whether every race was walked.
std::vector<std::string> IndexFileLines(const RaceDay& day, const RaceAnalyser& analyse,
                                        const WalkControl& control, bool* completed = nullptr);
// The buy lines with rank comment lines of every race, through the walk (as IndexFileLines).
std::vector<std::string> BatchBuyFileLines(const RaceDay& day, const RaceAnalyser& analyse,
                                           const WalkControl& control, bool* completed = nullptr);

// Write the files: an existing file is replaced only when `replace`; otherwise InputError
// ("同名のファイルが存在します。") before anything is walked or written. IoError when writing fails.
void WriteBuyFile(const RaceDay& day, const RaceAnalysis& race, const std::filesystem::path& path,
                  bool replace);
void WriteIndexFile(const RaceDay& day, const RaceAnalyser& analyse, const std::filesystem::path& path,
                    bool replace, const WalkControl& control);
void WriteBatchBuyFile(const RaceDay& day, const RaceAnalyser& analyse, const std::filesystem::path& path,
                       bool replace, const WalkControl& control);

}  // namespace lunavel
