#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/download/settei.h"

// What the data service offers: the archives of the settings file's product sections, the member or
// guest decision, the tax-inclusive price and the list of archives not yet in the save folder.
namespace lunavel {

inline constexpr std::string_view kBiglobe = "BIGLOBE";
inline constexpr std::string_view kNifty = "@nifty";

// One archive that can be bought.
struct TMol {
    std::string FileName;
    std::string Kind;
    std::string Price;    // tax-inclusive yen as decimal text, no unit
    std::string BaseUrl;  // "https://" + site + path; the archive is BaseUrl + FileName

    bool operator==(const TMol&) const = default;
};

// A product section and the kind text its archives show, in the order they are read.
struct ProductSection {
    std::string_view section;
    std::string_view kind;
};
inline constexpr ProductSection kProductSections[] = {
    {"SYUTSUBA+KYOUSOUBA_ALL", "出馬表+競走馬"},
    {"SUNDBL_SYUTSUBA+KYOUSOUBA", "出馬表+競走馬(日曜重賞付)"},
    {"OZZ", "予想オッズ"},
};

// The pre-tax price times the extended-precision value nearest to 1.05 (64-bit significand), that
// product rounded to the significand, then rounded to an integer with ties to even, computed in
// integers so every platform gives the same: 100 → 105, 150 → 158, 50 → 52, 30 → 31.
std::int64_t TaxIncludedPrice(std::int64_t preTax);

// Appends the archives of `section` with the site, path and price for `member` (0 guest, 1 member)
// and `provider` ("BIGLOBE"; anything else reads the @nifty keys). Only lines beginning exactly with
// "FILE=" name archives. Nothing when the section is absent. Throws InputError, naming the line, for a
// price that is not a whole number of 1 to 1,000,000 yen, for a file name that is not a bare name
// (empty, "." or "..", a path separator, a control character): such a name would be saved outside
// the save folder or could not be asked for; and for a name of the data folder's own
// (IsDataFolderName), which would replace the program's files when the save folder is the data folder.
void AddProduct(const SetteiFile& settei, std::string_view section, std::string_view provider, int member,
                std::vector<TMol>& files);

// The highest pre-tax price taken from the settings file, in yen.
inline constexpr std::int64_t kMaxPrice = 1'000'000;

// The URL of the archive: BaseUrl + the file name percent-encoded (every byte but A-Z a-z 0-9 "-"
// "." "_" "~"), so that "a?b#c.lzh" is asked for as a whole.
std::string ArchiveUrl(const TMol& mol);

// The archives of all three product sections, in order.
std::vector<TMol> ProductsOf(const SetteiFile& settei, std::string_view provider, int member);

// Member (1) or guest (0) from the authentication answer (page text in UTF-8 or a status code text);
// nullopt when the answer signs the user in as neither.
std::optional<int> MemberIndex(std::string_view answer, std::string_view provider);

// The sign-in result shown above the list: "abcはBIGLOBEメンバーとして認証されています".
std::string MemberLabel(std::string_view userID, std::string_view provider, int member);

// True for a name that stays inside the folder it is saved to: not empty, no "/" or "\" or NUL, not
// "." or "..".
bool IsBareFileName(std::string_view name);

// True for a name the program keeps in its data folder or may make there: every name starting with
// ".", the lock, the results database and its companions (results.sqlite…), the installation's key,
// the folders Days, Stats, UserOdds and Data, the day's record files, settei.txt and kakin.log.
// Letters are compared without case, as a data folder on a FAT or NTFS disk would.
bool IsDataFolderName(std::string_view name);

// Appends the names (no path) of all files in `folder` and, recursively, its subfolders, in the order
// the file system gives them; folders themselves are not listed. A missing folder adds nothing.
void ListFileNames(std::vector<std::string>& list, const std::filesystem::path& folder);

// The archives to offer, in order: those whose name is neither offered already nor among `present`,
// where a present "hz" archive also counts as the "hb" archive of the same rest of the name.
std::vector<TMol> OfferedFiles(const std::vector<TMol>& files, const std::vector<std::string>& present);

// The caption above the list for a list with or without items.
std::string ListCaption(bool hasItems);

}  // namespace lunavel
