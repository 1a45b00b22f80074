#include "core/download/products.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/text/strings.h"

namespace lunavel {

namespace {

__extension__ typedef unsigned __int128 U128;

// The extended value nearest to 1.05 is m / 2^63 with m = round(1.05 * 2^63); 2^63 / 20 leaves
// 8/20 = 0.4, so the nearest is the one just below 1.05.
constexpr std::uint64_t kTwo63 = std::uint64_t{1} << 63;
constexpr std::uint64_t kFactor = kTwo63 + kTwo63 / 20 + ((kTwo63 % 20) * 2 >= 20 ? 1 : 0);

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
    if (shift <= 0) return value;
    const U128 quotient = value >> shift;
    const U128 remainder = value & ((U128{1} << shift) - 1);
    const U128 half = U128{1} << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) return quotient + 1;
    return quotient;
}

std::string FieldText(const SetteiFile& settei, std::string_view section, std::string_view key, int index) {
    return std::string(FieldOf(",", settei.Value(section, key).value_or(""), index));
}

std::string Trimmed(std::string_view text) {
    return std::string(TrimBlanks(text));
}

}  // namespace

std::int64_t TaxIncludedPrice(std::int64_t preTax) {
    const bool negative = preTax < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(preTax) : static_cast<std::uint64_t>(preTax);
    // The exact product is in units of 2^-63; the FPU keeps 64 significant bits of it.
    U128 product = U128{magnitude} * kFactor;
    const int excess = BitLength(product) - 64;
    if (excess > 0) product = ShiftRoundHalfEven(product, excess) << excess;
    const auto rounded = static_cast<std::int64_t>(ShiftRoundHalfEven(product, 63));
    return negative ? -rounded : rounded;
}

void AddProduct(const SetteiFile& settei, std::string_view section, std::string_view provider, int member,
                std::vector<TMol>& files) {
    if (!settei.HasSection(section)) return;
    const bool biglobe = provider == kBiglobe;
    const std::string_view siteSection = member == 0 ? "SITE_DATA_GUEST" : "SITE_DATA_MEMBER";
    const std::string site = settei.Value(siteSection, biglobe ? "URLB" : "URLN").value_or("");
    const std::string path = Trimmed(FieldText(settei, section, biglobe ? "PATHB" : "PATHN", member));
    const int preTax = StrToIntStrict(Trimmed(FieldText(settei, section, "PRICE", member)));
    std::string kind;
    for (const ProductSection& product : kProductSections)
        if (AsciiUpper(product.section) == AsciiUpper(section)) kind = product.kind;
    const std::string price = std::to_string(TaxIncludedPrice(preTax));
    for (const std::string& line : settei.Lines(section)) {
        if (line.compare(0, 5, "FILE=") != 0) continue;
        std::string name = line.substr(5);
        if (!IsBareFileName(name)) continue;
        files.push_back(TMol{std::move(name), kind, price, "https://" + site + path});
    }
}

std::vector<TMol> ProductsOf(const SetteiFile& settei, std::string_view provider, int member) {
    std::vector<TMol> files;
    for (const ProductSection& product : kProductSections)
        AddProduct(settei, product.section, provider, member, files);
    return files;
}

std::optional<int> MemberIndex(std::string_view answer, std::string_view provider) {
    if (answer.find("このページにはフレームが使用されていますが") != std::string_view::npos) return 1;
    if (provider == kBiglobe && answer.find("403") != std::string_view::npos) return 0;
    if (provider == kNifty && answer.find("200") != std::string_view::npos) return 0;
    return std::nullopt;
}

std::string MemberLabel(std::string_view userID, std::string_view provider, int member) {
    std::string label(userID);
    label += "は";
    label += provider == kBiglobe ? "BIGLOBE" : "@nifty";
    label += member == 1 ? "メンバーとして認証されています" : "ゲストとして認証されています";
    return label;
}

bool IsBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void ListFileNames(std::vector<std::string>& list, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) list.push_back(it->path().filename().string());
    }
}

std::vector<TMol> OfferedFiles(const std::vector<TMol>& files, const std::vector<std::string>& present) {
    const std::set<std::string, std::less<>> have(present.begin(), present.end());
    std::set<std::string, std::less<>> hzRests;
    for (const std::string& name : present)
        if (name.compare(0, 2, "hz") == 0) hzRests.insert(name.substr(2));
    std::vector<TMol> offered;
    std::set<std::string, std::less<>> listed;
    for (const TMol& mol : files) {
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
