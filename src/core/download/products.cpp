/*
 * Turns the data service's settings file into archives that can be bought, then decides which of
 * them to offer. AddProduct reads one product section, checks its price and each file name, and
 * builds each TMol's URL parts; ProductsOf runs it over kProductSections in order, and ArchiveUrl
 * later joins a TMol's base with its percent-encoded name. TaxIncludedPrice reproduces an
 * extended-precision multiply by 1.05 using 128-bit integers. MemberIndex and MemberLabel read the
 * sign-in answer, while ListFileNames and OfferedFiles drop the archives already in the save
 * folder, where a present "hz" name also stands for its "hb" counterpart.
 */
#include "core/download/products.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/error.h"
#include "core/text/strings.h"

namespace lunavel {

namespace {

// Wide enough for any 64-bit magnitude times kFactor, so the product in TaxIncludedPrice cannot
// overflow.
__extension__ typedef unsigned __int128 U128;

// The extended value nearest to 1.05 is m / 2^63 with m = round(1.05 * 2^63); 2^63 / 20 leaves
// 8/20 = 0.4, so the nearest is the one just below 1.05.
constexpr std::uint64_t kTwo63 = std::uint64_t{1} << 63;
// The rounding term is 0 here: 2^63 mod 20 is 8, and 16 < 20, so kFactor is 2^63 plus the floor of
// 2^63 / 20.
constexpr std::uint64_t kFactor = kTwo63 + kTwo63 / 20 + ((kTwo63 % 20) * 2 >= 20 ? 1 : 0);

// Counts significant bits by shifting right until nothing is left: 0 gives 0, 5 gives 3, 2^63
// gives 64.
int BitLength(U128 value) {
    int bits = 0;
    while (value != 0) {
        value >>= 1;
        ++bits;
    }
    return bits;
}

// value / 2^shift rounded to nearest with ties to even.
U128 ShiftRoundHalfEven(U128 value, int shift) {
    // A shift of 0 or less returns the value unchanged; callers pass at most 64. With shift 1, the
    // value 3 gives quotient 1 and remainder 1, an exact half, and the odd quotient rounds up to
    // 2; the value 5 gives quotient 2 and remainder 1, and the even quotient stays 2.
    if (shift <= 0) return value;
    const U128 quotient = value >> shift;
    const U128 remainder = value & ((U128{1} << shift) - 1);
    const U128 half = U128{1} << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) return quotient + 1;
    return quotient;
}

// Takes the value of key in section, or "" when the key is missing, and hands it with "," and
// index to FieldOf; AddProduct passes the member index here.
std::string FieldText(const SetteiFile& settei, std::string_view section, std::string_view key, int index) {
    return std::string(FieldOf(",", settei.Value(section, key).value_or(""), index));
}

std::string Trimmed(std::string_view text) {
    return std::string(TrimBlanks(text));
}

// The byte is widened to unsigned before the comparison, so bytes of 0x80 and above (multi-byte
// text) never count as control characters.
bool HasControlCharacter(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// A price of the settings file as whole yen within reason: digits only, 1 to kMaxPrice.
std::optional<std::int64_t> WholePrice(std::string_view text) {
    // At most seven digits keep the value below 10,000,000 before the range check, so the loop
    // cannot overflow. Signs, blanks and decimal points are rejected, leading zeros are not
    // ("0100" is 100), and "0" fails the lower bound.
    if (text.empty() || text.size() > 7) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxPrice) return std::nullopt;
    return value;
}

// "[SECTION] line" with control characters shown as \xNN, for a message box.
std::string LineForMessage(std::string_view section, std::string_view line) {
    // A tab in the line is shown as \x09, so an invisible byte in a rejected line can still be
    // seen in the message.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "[" + std::string(section) + "] ";
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

std::int64_t TaxIncludedPrice(std::int64_t preTax) {
    const bool negative = preTax < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(preTax) : static_cast<std::uint64_t>(preTax);
    // The exact product is in units of 2^-63; the FPU keeps 64 significant bits of it.
    U128 product = U128{magnitude} * kFactor;
    // For 100 the product is 105·2^63 − 40, which is 70 bits long. Rounding away 6 bits gives
    // 105·2^63 − 64, and the final step then rounds 104 plus a remainder of 2^63 − 64 up to 105.
    const int excess = BitLength(product) - 64;
    if (excess > 0) product = ShiftRoundHalfEven(product, excess) << excess;
    const auto rounded = static_cast<std::int64_t>(ShiftRoundHalfEven(product, 63));
    return negative ? -rounded : rounded;
}

void AddProduct(const SetteiFile& settei, std::string_view section, std::string_view provider, int member,
                std::vector<TMol>& files) {
    if (!settei.HasSection(section)) return;
    const bool biglobe = provider == kBiglobe;
    // Member 0 reads SITE_DATA_GUEST and any other value reads SITE_DATA_MEMBER. The site, path
    // and price keys take the B form for BIGLOBE and the N form for every other provider.
    const std::string_view siteSection = member == 0 ? "SITE_DATA_GUEST" : "SITE_DATA_MEMBER";
    const std::string site = settei.Value(siteSection, biglobe ? "URLB" : "URLN").value_or("");
    const std::string path = Trimmed(FieldText(settei, section, biglobe ? "PATHB" : "PATHN", member));
    const std::string priceText = Trimmed(FieldText(settei, section, "PRICE", member));
    const std::optional<std::int64_t> preTax = WholePrice(priceText);
    // The message quotes the raw PRICE value, not the trimmed field that failed.
    if (!preTax)
        throw InputError("ミルダOnLineの設定ファイルの価格が正しくありません。\r\n" +
                         LineForMessage(section, "PRICE=" + settei.Value(section, "PRICE").value_or("")));
    std::string kind;
    // The match ignores ASCII case; kind stays "" for a section outside kProductSections.
    for (const ProductSection& product : kProductSections)
        if (AsciiUpper(product.section) == AsciiUpper(section)) kind = product.kind;
    // Computed once, so every archive of the section shares the same price text.
    const std::string price = std::to_string(TaxIncludedPrice(*preTax));
    for (const std::string& line : settei.Lines(section)) {
        // The prefix is case-sensitive, and a line shorter than five bytes simply does not match.
        if (line.compare(0, 5, "FILE=") != 0) continue;
        std::string name = line.substr(5);
        if (!IsBareFileName(name) || HasControlCharacter(name))
            throw InputError("ミルダOnLineの設定ファイルのファイル名が正しくありません。\r\n" +
                             LineForMessage(section, line));
        // Archives appended for earlier lines stay in files when a later line throws.
        if (IsDataFolderName(name))
            throw InputError(
                "ミルダOnLineの設定ファイルのファイル名は、このプログラムがデータフォルダで使う名前のため"
                "受け取れません。\r\n" +
                LineForMessage(section, line));
        files.push_back(TMol{std::move(name), kind, price, "https://" + site + path});
    }
}

// Each byte outside the unreserved set becomes %XX in upper-case hex, so "a b.lzh" gives BaseUrl +
// "a%20b.lzh", and each byte of a multi-byte name is encoded on its own.
std::string ArchiveUrl(const TMol& mol) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = mol.BaseUrl;
    for (const char c : mol.FileName) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

std::vector<TMol> ProductsOf(const SetteiFile& settei, std::string_view provider, int member) {
    std::vector<TMol> files;
    for (const ProductSection& product : kProductSections)
        AddProduct(settei, product.section, provider, member, files);
    return files;
}

std::optional<int> MemberIndex(std::string_view answer, std::string_view provider) {
    // The frame-page text is tested first, so it yields member even when a status text also
    // appears. The status tests are plain substring searches, and for any other provider the only
    // possible result is member.
    if (answer.find("このページにはフレームが使用されていますが") != std::string_view::npos) return 1;
    if (provider == kBiglobe && answer.find("403") != std::string_view::npos) return 0;
    if (provider == kNifty && answer.find("200") != std::string_view::npos) return 0;
    return std::nullopt;
}

std::string MemberLabel(std::string_view userID, std::string_view provider, int member) {
    std::string label(userID);
    label += "は";
    // Any provider other than BIGLOBE is labelled @nifty, and any member value other than 1 reads
    // as guest.
    label += provider == kBiglobe ? "BIGLOBE" : "@nifty";
    label += member == 1 ? "メンバーとして認証されています" : "ゲストとして認証されています";
    return label;
}

bool IsBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length of 3 keeps the NUL in the set; a plain literal would end at it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsDataFolderName(std::string_view name) {
    // The data folder's own names, kept here because the download may not include the layers that
    // make them (the staging, the library, the results, the statistics sets).
    static constexpr std::string_view kNames[] = {
        "lunavel-data.lock", "signin.key",   "Days",        "Stats",       "UserOdds",   "Data",
        "mol_den1.md2",      "mol_den2.md2", "mol_uma.md2", "mol_ods.md2", "settei.txt", "kakin.log",
    };
    // The leading-dot test also covers "." and "..", as well as every hidden name.
    if (name.starts_with('.')) return true;
    const std::string upper = AsciiUpper(name);
    // The prefix test also catches files named after the database, such as results.sqlite-wal.
    if (upper.starts_with("RESULTS.SQLITE")) return true;
    for (const std::string_view own : kNames)
        if (AsciiUpper(own) == upper) return true;
    return false;
}

void ListFileNames(std::vector<std::string>& list, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // Errors go to error codes. A missing folder leaves the loop unentered, a failed step ends it
    // with the names found so far, and an entry whose type cannot be read counts as a file.
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) list.push_back(it->path().filename().string());
    }
}

std::vector<TMol> OfferedFiles(const std::vector<TMol>& files, const std::vector<std::string>& present) {
    const std::set<std::string, std::less<>> have(present.begin(), present.end());
    // hzRests holds what follows "hz" in each present name: "hz0412.lzh" gives "0412.lzh", which
    // then hides an offered "hb0412.lzh". The reverse does not apply.
    std::set<std::string, std::less<>> hzRests;
    for (const std::string& name : present)
        if (name.compare(0, 2, "hz") == 0) hzRests.insert(name.substr(2));
    std::vector<TMol> offered;
    std::set<std::string, std::less<>> listed;
    for (const TMol& mol : files) {
        // listed drops a repeated name after its first TMol; all the name comparisons here are
        // case-sensitive.
        if (listed.contains(mol.FileName) || have.contains(mol.FileName)) continue;
        if (mol.FileName.compare(0, 2, "hb") == 0 && hzRests.contains(mol.FileName.substr(2))) continue;
        listed.insert(mol.FileName);
        offered.push_back(mol);
    }
    return offered;
}

std::string ListCaption(bool hasItems) {
    return hasItems ? "ダウンロードしたいファイルにチェックをしてOKボタンを押してください"
                    : "現在ダウンロードできるファイルはありません";
}

}  // namespace lunavel
