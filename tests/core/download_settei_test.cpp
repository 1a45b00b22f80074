/*
 * Tests the reading of the download settings file and the product list built from it. The local
 * Parse helper turns UTF-8 text with LF line ends into CP932 bytes with CRLF, which
 * SetteiFile::Parse splits into sections of lines. The tests then check section and key lookup,
 * the tax-included price, and how AddProduct picks URL, path and price by provider and member
 * index and refuses bad prices and names. Last come the member or guest answer of the server and
 * the filtering of offered files against those already on disk.
 */
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "core/download/products.h"
#include "core/download/settei.h"
#include "core/error.h"
#include "core/text/cp932.h"
#include "test_support.h"

namespace lunavel {
namespace {

// Lets each test write readable UTF-8 with plain newlines while the parser gets the bytes it reads
// from disk: "a\nb" becomes "a\r\nb" and is then encoded to CP932.
SetteiFile Parse(const std::string& utf8) {
    std::string crlf;
    for (const char c : utf8) {
        // The CR goes before the LF it pairs with, so every line ends in CR LF.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return SetteiFile::Parse(EncodeCp932(crlf));
}

// Sections and keys match without regard to case, a value is everything after the first '=', and a
// section named twice gathers the lines of both places.
TEST(DownloadSettei, SectionsKeysAndLines) {
    const SetteiFile file = Parse(
        "KEY=before any section\n"
        "[Site_Auth]\n"
        "urlb=first\n"
        "URLB=second\n"
        "URLN = spaced\n"
        "\n"
        "   \n"
        "plain line\n"
        "X=a=b \n"
        "[OZZ]\n"
        "FILE=a.lzh\n"
        "[site_auth]\n"
        "EXTRA=later\n");
    EXPECT_TRUE(file.HasSection("SITE_AUTH"));
    EXPECT_TRUE(file.HasSection("ozz"));
    EXPECT_FALSE(file.HasSection("SITE_DATA_GUEST"));
    // A nullopt value means the section holds no line with exactly that key.
    struct Case {
        std::string_view section, key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"SITE_AUTH", "URLB", "first"},       // first line of the key, key without regard to case
        {"SITE_AUTH", "URLN", std::nullopt},  // "URLN " is another key: nothing is trimmed
        {"SITE_AUTH", "URLN ", " spaced"},
        {"SITE_AUTH", "X", "a=b "},          // value after the first "=", trailing blank kept
        {"SITE_AUTH", "EXTRA", "later"},     // the section named again gathers its lines
        {"SITE_AUTH", "KEY", std::nullopt},  // lines before the first section are dropped
        {"OZZ", "FILE", "a.lzh"},
        {"MISSING", "URLB", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file.Value(c.section, c.key), c.value) << c.section << "/" << c.key;
    // Lines keeps each line of the section in file order and in its own case, including lines
    // without '='; the empty line and the line of blanks alone are left out.
    const std::vector<std::string> expected = {"urlb=first", "URLB=second", "URLN = spaced",
                                               "plain line", "X=a=b ",      "EXTRA=later"};
    EXPECT_EQ(file.Lines("Site_Auth"), expected);
    // An unknown section gives an empty list, not an error.
    EXPECT_TRUE(file.Lines("MISSING").empty());
}

TEST(DownloadSettei, TaxIncludedPriceRoundsLikeExtendedPrecision) {
    struct Case {
        std::int64_t preTax, price;
    };
    // 150 * 1.05 and 50 * 1.05 are ties in decimal; the factor just below 1.05 and the 64-bit
    // significand decide: 157.5 survives the significand (→ 158 by ties to even) while 52.5 does not.
    const Case cases[] = {{100, 105},
                          {300, 315},
                          {150, 158},
                          {50, 52},
                          {30, 31},
                          {200, 210},
                          {0, 0},
                          {10, 10},
                          {70, 74},
                          {-150, -158},
                          {1000000, 1050000},
                          {90, 94},
                          {130, 136},
                          {250, 262},
                          {350, 367},
                          {450, 472},
                          {2147483647, 2254857829}};
    // The last case goes past the 32-bit range (2147483647 * 1.05 is about 2254857829), so the
    // result must be kept in 64 bits; the negative case mirrors 150 and gives -158.
    for (const Case& c : cases)
        EXPECT_EQ(TaxIncludedPrice(c.preTax), c.price) << c.preTax;
}

// Two site sections shared by the product tests: the URLB hosts carry a "/dl" path and the URLN
// hosts none, which shows in the expected URLs.
constexpr const char* kSites =
    "[SITE_DATA_GUEST]\nURLB=g.b.example/dl\nURLN=g.n.example\n"
    "[SITE_DATA_MEMBER]\nURLB=m.b.example/dl\nURLN=m.n.example\n";

// PATHB and PATHN hold the guest path, then the member path, with blanks around items trimmed ("
// /bm/"). With PRICE "300,,200" guests pay 315 and members 210, while OZZ's single path and price
// serve both. Only lines spelled exactly "FILE=" become products ("file=" and "FILE =" add
// nothing), and a section without FILE lines adds none.
TEST(DownloadSettei, AddProductForMembersAndGuests) {
    const SetteiFile file = Parse(std::string(kSites) +
                                  "[SYUTSUBA+KYOUSOUBA_ALL]\n"
                                  "PATHB=/bg/, /bm/\n"
                                  "PATHN=/ng/,/nm/\n"
                                  "PRICE=300,,200\n"
                                  "FILE=hb0601.lzh\n"
                                  "file=lower.lzh\n"
                                  "FILE =blank.lzh\n"
                                  "FILE=hb0602.lzh\n"
                                  "[OZZ]\n"
                                  "PATHB=/o/\n"
                                  "PATHN=/o/\n"
                                  "PRICE=100\n"
                                  "FILE=od0601.lzh\n"
                                  "[SUNDBL_SYUTSUBA+KYOUSOUBA]\n"
                                  "PATHB=/s/\nPATHN=/s/\nPRICE=50\n");
    // member is the index chosen from the server answer: 0 for a guest, 1 for a member.
    struct Case {
        std::string_view provider;
        int member;
        std::vector<TMol> expected;
    };
    const Case cases[] = {
        {kBiglobe,
         0,
         {{"hb0601.lzh", "出馬表+競走馬", "315", "https://g.b.example/dl/bg/"},
          {"hb0602.lzh", "出馬表+競走馬", "315", "https://g.b.example/dl/bg/"},
          {"od0601.lzh", "予想オッズ", "105", "https://g.b.example/dl/o/"}}},
        {kBiglobe,
         1,
         {{"hb0601.lzh", "出馬表+競走馬", "210", "https://m.b.example/dl/bm/"},
          {"hb0602.lzh", "出馬表+競走馬", "210", "https://m.b.example/dl/bm/"},
          {"od0601.lzh", "予想オッズ", "105", "https://m.b.example/dl/o/"}}},
        {kNifty,
         0,
         {{"hb0601.lzh", "出馬表+競走馬", "315", "https://g.n.example/ng/"},
          {"hb0602.lzh", "出馬表+競走馬", "315", "https://g.n.example/ng/"},
          {"od0601.lzh", "予想オッズ", "105", "https://g.n.example/o/"}}},
        {kNifty,
         1,
         {{"hb0601.lzh", "出馬表+競走馬", "210", "https://m.n.example/nm/"},
          {"hb0602.lzh", "出馬表+競走馬", "210", "https://m.n.example/nm/"},
          {"od0601.lzh", "予想オッズ", "105", "https://m.n.example/o/"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductsOf(file, c.provider, c.member), c.expected) << c.provider << " " << c.member;

    // A section absent from the file adds nothing and throws nothing.
    std::vector<TMol> files;
    AddProduct(file, "MISSING_SECTION", kBiglobe, 0, files);
    EXPECT_TRUE(files.empty());
}

// Prices must be whole numbers from 1 to 1000000. File names must be non-empty and not "..", and
// must hold no slash, backslash or control character; '?', '#' and a blank are taken as they are.
TEST(DownloadSettei, PricesAndNamesOutOfBoundsAreRefused) {
    struct Case {
        std::string price, file;
        bool refused;
    };
    const Case cases[] = {
        {"1", "x.lzh", false},      {"1000000", "x.lzh", false},
        {"1000001", "x.lzh", true}, {"2147483647", "x.lzh", true},
        {"0", "x.lzh", true},       {"-100", "x.lzh", true},
        {"1.5", "x.lzh", true},     {"abc", "x.lzh", true},
        {"", "x.lzh", true},        {"100", "a?b#c.lzh", false},  // asked for percent-encoded
        {"100", "a b.lzh", false},  {"100", "", true},
        {"100", "..", true},        {"100", "../x.lzh", true},
        {"100", "sub/x.lzh", true}, {"100", "sub\\x.lzh", true},
        {"100", "x\tb.lzh", true},  {"100", "x\x1b]0;title\x07.lzh", true},
        {"100", "x\x7f.lzh", true},
    };
    for (const Case& c : cases) {
        // Each case is a one-product OZZ section read for a Biglobe guest; only PATHB is given
        // because only Biglobe's path is used.
        const SetteiFile file =
            Parse(std::string(kSites) + "[OZZ]\nPATHB=/o/\nPRICE=" + c.price + "\nFILE=" + c.file + "\n");
        std::vector<TMol> files;
        if (c.refused) {
            EXPECT_THROW(AddProduct(file, "OZZ", kBiglobe, 0, files), InputError) << c.price << " " << c.file;
            // A refused product must leave the list unchanged, so nothing is added before the
            // checks pass.
            EXPECT_TRUE(files.empty());
        } else {
            ASSERT_NO_THROW(AddProduct(file, "OZZ", kBiglobe, 0, files)) << c.price << " " << c.file;
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].FileName, c.file);
        }
    }
    // The message names the line, control characters shown as codes.
    const SetteiFile bad = Parse(std::string(kSites) + "[OZZ]\nPRICE=100\nFILE=x\x1b[2J.lzh\n");
    std::vector<TMol> files;
    try {
        AddProduct(bad, "OZZ", kBiglobe, 0, files);
        ADD_FAILURE() << "not refused";
    } catch (const InputError& error) {
        // The message is the Japanese text, CRLF, then "[section] key=value" with ESC written as
        // \x1B so the line cannot drive the terminal.
        EXPECT_EQ(std::string(error.what()),
                  "ミルダOnLineの設定ファイルのファイル名が正しくありません。\r\n[OZZ] FILE=x\\x1B[2J.lzh");
    }
}

// The save folder may be the data folder: a name of its own would replace the program's file there.
TEST(DownloadSettei, NamesOfTheDataFolderAreRefused) {
    struct Case {
        std::string file;
        bool refused;
    };
    // Names are compared without regard to case (Results.SQLite-wal, MOL_ODS.MD2), and any name
    // with a leading dot is refused. Otherwise only the whole name counts, so Days.lzh and
    // mol_den1.md2.lzh pass.
    const Case cases[] = {
        {".commit-journal", true},
        {".x.lzh", true},
        {"results.sqlite", true},
        {"results.sqlite-journal", true},
        {"Results.SQLite-wal", true},
        {"lunavel-data.lock", true},
        {"signin.key", true},
        {"Days", true},
        {"stats", true},
        {"UserOdds", true},
        {"Data", true},
        {"mol_den1.md2", true},
        {"MOL_ODS.MD2", true},
        {"kakin.log", true},
        {"settei.txt", true},
        {"x.commit-journal", false},
        {"results.lzh", false},
        {"Days.lzh", false},
        {"mol_den1.md2.lzh", false},
        {"hb090607.lzh", false},
    };
    for (const Case& c : cases) {
        // IsDataFolderName and AddProduct must agree case by case, so the refusal is the same
        // whether asked directly or met while reading the file.
        EXPECT_EQ(IsDataFolderName(c.file), c.refused) << c.file;
        const SetteiFile file =
            Parse(std::string(kSites) + "[OZZ]\nPATHB=/o/\nPRICE=100\nFILE=" + c.file + "\n");
        std::vector<TMol> files;
        if (!c.refused) {
            EXPECT_NO_THROW(AddProduct(file, "OZZ", kBiglobe, 0, files)) << c.file;
            continue;
        }
        try {
            AddProduct(file, "OZZ", kBiglobe, 0, files);
            ADD_FAILURE() << c.file << " was taken";
        } catch (const InputError& error) {
            EXPECT_EQ(
                std::string(error.what()),
                "ミルダOnLineの設定ファイルのファイル名は、このプログラムがデータフォルダで使う名前のため"
                "受け取れません。\r\n[OZZ] FILE=" +
                    c.file);
        }
        // A refused name leaves the product list empty.
        EXPECT_TRUE(files.empty()) << c.file;
    }
}

// A frame page means a member for both providers. "403" means a guest only for Biglobe and an
// answer with "200" a guest only for Nifty, so the 200 need not stand alone ("<p>200</p>"). Any
// other answer gives nullopt.
TEST(DownloadSettei, MemberOrGuestFromTheAnswer) {
    const std::string frame = "<html>このページにはフレームが使用されていますが、…</html>";
    struct Case {
        std::string_view answer, provider;
        std::optional<int> member;
    };
    const Case cases[] = {
        {frame, kBiglobe, 1},           {frame, kNifty, 1},
        {"403", kBiglobe, 0},           {"403", kNifty, std::nullopt},
        {"<p>200</p>", kNifty, 0},      {"200", kBiglobe, std::nullopt},
        {"-1", kBiglobe, std::nullopt}, {"401", kNifty, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberIndex(c.answer, c.provider), c.member) << c.answer << " " << c.provider;
    // The label is the user name, then the provider's shown name, then member or guest.
    EXPECT_EQ(MemberLabel("abc", kBiglobe, 1), "abcはBIGLOBEメンバーとして認証されています");
    EXPECT_EQ(MemberLabel("abc", kBiglobe, 0), "abcはBIGLOBEゲストとして認証されています");
    EXPECT_EQ(MemberLabel("x", kNifty, 1), "xは@niftyメンバーとして認証されています");
    EXPECT_EQ(MemberLabel("x", kNifty, 0), "xは@niftyゲストとして認証されています");
}

// ListFileNames also collects names from subfolders (hb0530 in 2009/06), and a missing folder
// gives an empty list without throwing.
TEST(DownloadSettei, OfferedFilesSkipWhatIsPresent) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "2009" / "06");
    test::WriteBytes(dir.path() / "2009" / "06" / "hb0530.lzh", "x");
    test::WriteBytes(dir.path() / "hz0601.lzh", "x");
    test::WriteBytes(dir.path() / "hb0602.lzh", "x");
    std::vector<std::string> present;
    ListFileNames(present, dir.path());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, (std::vector<std::string>{"hb0530.lzh", "hb0602.lzh", "hz0601.lzh"}));

    // The price strings only mark each entry, so the expected list shows which of the two od0601
    // entries was kept.
    const auto mol = [](const char* name, const char* price) { return TMol{name, "k", price, "https://s/"}; };
    const std::vector<TMol> files = {mol("hb0530.lzh", "1"), mol("hb0601.lzh", "2"), mol("hz0601.lzh", "3"),
                                     mol("hz0602.lzh", "4"), mol("od0601.lzh", "5"), mol("od0601.lzh", "6"),
                                     mol("HB0601.lzh", "7"), mol("hb", "8")};
    // hb0530 is in a subfolder, hb0601 counts as present through hz0601, hz0601 itself is present,
    // hz0602 stays on offer although hb0602 is present, the second od0601 is a duplicate, and case
    // matters.
    const std::vector<TMol> expected = {mol("hz0602.lzh", "4"), mol("od0601.lzh", "5"),
                                        mol("HB0601.lzh", "7"), mol("hb", "8")};
    // OfferedFiles keeps the order of the given list and the first of any duplicate name.
    EXPECT_EQ(OfferedFiles(files, present), expected);

    std::vector<std::string> none;
    ListFileNames(none, dir.path() / "missing");
    EXPECT_TRUE(none.empty());
    // The caption depends only on whether anything is left to offer.
    EXPECT_EQ(ListCaption(true), "ダウンロードしたいファイルにチェックをしてOKボタンを押してください");
    EXPECT_EQ(ListCaption(false), "現在ダウンロードできるファイルはありません");
}

}  // namespace
}  // namespace lunavel
