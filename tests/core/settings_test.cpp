/*
 * Checks the settings layer against an in-memory store. Integer and boolean reads fall back to the
 * caller's default when the stored text is missing or is not a strict decimal integer. Writes
 * store plain text that reads back unchanged. The table of known settings gives each entry's type
 * and default, and marks the defaults that are computed at run time.
 */
#include "core/settings/settings.h"

#include <set>

#include <gtest/gtest.h>

namespace lunavel {
namespace {

// A stored value is read only if it is a whole decimal integer, optionally signed, that fits in
// int. Anything else falls back to 690: a leading blank, a fraction, hex, trailing letters, a lone
// sign, empty text or overflow. For example, "2147483648" is one past the int maximum and falls
// back, while "-2147483648" is the int minimum and is kept.
TEST(Settings, IntegerReadsFallBackToDefault) {
    struct Case {
        // nullopt means the key is never written, so the read sees a missing value rather than an
        // empty one.
        std::optional<std::string> stored;
        int expected;
    };
    // The int minimum is spelled -2147483647 - 1 because the literal 2147483648 does not have type
    // int.
    const Case cases[] = {
        {std::nullopt, 690},
        {"1024", 1024},
        {"-1", -1},
        {"+5", 5},
        {"0", 0},
        {"abc", 690},
        {"", 690},
        {"70x", 690},
        {" 700", 690},
        {"7.5", 690},
        {"-", 690},
        {"$FF", 690},
        {"2147483647", 2147483647},
        {"2147483648", 690},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 690},
    };
    for (const Case& c : cases) {
        // A fresh store for each case keeps a value written in one case from being seen by the
        // next.
        MemorySettingsStore store;
        if (c.stored) store.Write("frmMain", "Width", *c.stored);
        EXPECT_EQ(ReadIntSetting(store, "frmMain", "Width", 690), c.expected)
            << c.stored.value_or("(missing)");
    }
}

// A boolean goes through the same integer parse: any non-zero integer is true and zero is false.
// Text that is not an integer, such as "yes", "true" or empty, gives the default, so "true" reads
// as true here only because its default is true.
TEST(Settings, BooleanIsAnyNonZeroInteger) {
    struct Case {
        std::optional<std::string> stored;
        bool def;
        bool expected;
    };
    const Case cases[] = {
        {"2", false, true}, {"1", false, true},         {"-1", false, true},
        {"0", true, false}, {"yes", false, false},      {"true", true, true},
        {"", true, true},   {std::nullopt, true, true}, {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        MemorySettingsStore store;
        if (c.stored) store.Write("frmGraph", "ShowPattern", *c.stored);
        EXPECT_EQ(ReadBoolSetting(store, "frmGraph", "ShowPattern", c.def), c.expected)
            << c.stored.value_or("(missing)") << " def " << c.def;
    }
}

// Integers are written as decimal text and booleans as "1" or "0". Read on the raw store therefore
// shows the exact text, and the typed readers parse it back.
TEST(Settings, WrittenValuesAreTextAndReadBack) {
    MemorySettingsStore store;
    WriteIntSetting(store, "frmMain", "Height", 700);
    WriteIntSetting(store, "Data", "Provider", -1);
    WriteBoolSetting(store, "frmMain", "Show3Sou", true);
    WriteBoolSetting(store, "frmMain", "AutoResize", false);
    // Non-ASCII path text is stored and read back byte for byte.
    WriteTextSetting(store, "Data", "Dir", "/home/利用者/MOL");
    WriteTextSetting(store, "Data", "UserID", "");

    EXPECT_EQ(store.Read("frmMain", "Height"), "700");
    EXPECT_EQ(store.Read("Data", "Provider"), "-1");
    EXPECT_EQ(store.Read("frmMain", "Show3Sou"), "1");
    EXPECT_EQ(store.Read("frmMain", "AutoResize"), "0");
    EXPECT_EQ(store.Read("Data", "Dir"), "/home/利用者/MOL");
    // An empty text is stored, not the same as a missing value.
    EXPECT_EQ(store.Read("Data", "UserID"), "");
    // The stored empty string wins over the default "default". Only an absent key, like URL/Home
    // on the next line, falls back.
    EXPECT_EQ(ReadTextSetting(store, "Data", "UserID", "default"), "");
    EXPECT_EQ(ReadTextSetting(store, "URL", "Home", "https://lunavel.example/"), "https://lunavel.example/");

    // Each default differs from the stored value, so a passing read proves the stored text was
    // parsed.
    EXPECT_EQ(ReadIntSetting(store, "frmMain", "Height", 1), 700);
    EXPECT_EQ(ReadIntSetting(store, "Data", "Provider", 5), -1);
    EXPECT_TRUE(ReadBoolSetting(store, "frmMain", "Show3Sou", false));
    EXPECT_FALSE(ReadBoolSetting(store, "frmMain", "AutoResize", true));

    // Same name in another section is another value; overwriting replaces.
    EXPECT_EQ(store.Read("frmKaime", "Height"), std::nullopt);
    // A second write to the same section and name replaces the value rather than adding another.
    WriteIntSetting(store, "frmMain", "Height", 50);
    EXPECT_EQ(store.Read("frmMain", "Height"), "50");
}

// Each case's section and name must be found with the matching type. Its default is compared only
// when the default is not computed.
TEST(Settings, TableHoldsEveryStoredValueOnce) {
    struct Case {
        std::string_view section, name;
        SettingType type;
        std::string_view def;  // empty: computed from the screen or another window
    };
    const Case cases[] = {
        {"frmMain", "Height", SettingType::Integer, "700"},
        {"frmMain", "Height2", SettingType::Integer, "700"},
        {"frmMain", "Width", SettingType::Integer, "690"},
        {"frmMain", "Top", SettingType::Integer, ""},
        {"frmMain", "Left", SettingType::Integer, ""},
        {"frmMain", "Show3Sou", SettingType::Boolean, "0"},
        {"frmMain", "AutoResize", SettingType::Boolean, "1"},
        {"frmMain", "UserOddsMode", SettingType::Boolean, "0"},
        {"frmMain", "LastRace", SettingType::Text, ""},
        {"frmMain", "SortKey", SettingType::Integer, "2"},
        {"frmMain", "ShowMap", SettingType::Boolean, "0"},
        {"frmMain", "ShowKaime", SettingType::Boolean, "0"},
        {"frmMain", "ShowDetail", SettingType::Boolean, "0"},
        {"frmDetail", "Top", SettingType::Integer, ""},
        {"frmDetail", "Left", SettingType::Integer, ""},
        {"frmKaime", "Top", SettingType::Integer, ""},
        {"frmKaime", "Left", SettingType::Integer, ""},
        {"frmGraph", "Top", SettingType::Integer, ""},
        {"frmGraph", "Left", SettingType::Integer, ""},
        {"frmGraph", "ShowPattern", SettingType::Boolean, "0"},
        {"frmBacktest", "Top", SettingType::Integer, ""},
        {"frmBacktest", "Left", SettingType::Integer, ""},
        {"frmBacktest", "Width", SettingType::Integer, "1120"},
        {"frmBacktest", "Height", SettingType::Integer, "700"},
        {"frmBacktest", "From", SettingType::Text, ""},
        {"frmBacktest", "To", SettingType::Text, ""},
        {"frmBacktest", "Course", SettingType::Text, ""},
        {"frmBacktest", "Surface", SettingType::Integer, "0"},
        {"frmBacktest", "Distance", SettingType::Text, ""},
        {"frmBacktest", "Class", SettingType::Text, ""},
        {"frmBacktest", "Type", SettingType::Text, ""},
        {"frmBacktest", "Mark", SettingType::Text, ""},
        {"frmBacktest", "Popularity", SettingType::Text, ""},
        {"frmBacktest", "Going", SettingType::Text, ""},
        {"frmBacktest", "Runners", SettingType::Text, ""},
        {"frmBacktest", "Frame", SettingType::Text, ""},
        {"frmBacktest", "Style", SettingType::Text, ""},
        {"frmBacktest", "Change", SettingType::Text, ""},
        {"frmBacktest", "Jockey", SettingType::Text, ""},
        {"frmBacktest", "Trainer", SettingType::Text, ""},
        {"frmBacktest", "By", SettingType::Text, "mark"},
        {"frmBacktest", "Stats", SettingType::Text, ""},
        {"Data", "Provider", SettingType::Integer, "-1"},
        {"Data", "UserID", SettingType::Text, ""},
        {"Data", "Password", SettingType::Text, ""},
        {"Data", "Dir", SettingType::Text, ""},
        {"Data", "SignInPassPhrase", SettingType::Text, "Lv7mQ2xK"},
        {"Data", "SettingsHost", SettingType::Text, "mol.lunavel.example"},
        {"Data", "CAFile", SettingType::Text, ""},
        {"Data", "TimeoutSeconds", SettingType::Integer, "30"},
        {"Proxy", "Address", SettingType::Text, ""},
        {"Proxy", "Port", SettingType::Integer, "0"},
        {"Proxy", "UserID", SettingType::Text, ""},
        {"Proxy", "Password", SettingType::Text, ""},
        {"Statistics", "Source", SettingType::Text, ""},
        {"URL", "Support", SettingType::Text, "https://lunavel.example/support/"},
        {"URL", "Portal", SettingType::Text, "https://lunavel.example/data/"},
        {"URL", "Home", SettingType::Text, "https://lunavel.example/"},
        {"Folders", "Archive", SettingType::Text, ""},
        {"Folders", "BetText", SettingType::Text, ""},
        {"Folders", "BuyFile", SettingType::Text, ""},
        {"Folders", "IndexFile", SettingType::Text, ""},
        {"Folders", "BatchBuyFile", SettingType::Text, ""},
        {"Folders", "Html", SettingType::Text, ""},
        {"Folders", "Backtest", SettingType::Text, ""},
    };
    // Equal counts, every case being found, and the duplicate check below together make the table
    // and this list match one to one.
    EXPECT_EQ(StoredSettings().size(), std::size(cases));
    for (const Case& c : cases) {
        const StoredSetting* row = FindStoredSetting(c.section, c.name);
        ASSERT_NE(row, nullptr) << c.section << "/" << c.name;
        EXPECT_EQ(row->type, c.type) << c.section << "/" << c.name;
        // A computed default has no fixed text to compare, so the empty def of those cases goes
        // unchecked.
        if (!row->computedDefault) {
            EXPECT_EQ(row->defaultValue, c.def) << c.section << "/" << c.name;
        }
    }
    // The places computed at run time are the window positions and the download folder.
    for (const StoredSetting& row : StoredSettings())
        EXPECT_EQ(row.computedDefault, row.name == "Top" || row.name == "Left" || row.name == "Dir")
            << row.section << "/" << row.name;

    // Inserting each section and name pair into a set fails on a repeat, so a duplicate row fails
    // the test.
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const StoredSetting& row : StoredSettings())
        EXPECT_TRUE(seen.insert({row.section, row.name}).second) << row.section << "/" << row.name;
    // Lookup is by the pair: Width exists under frmMain and frmBacktest but not under frmKaime, so
    // that pair finds nothing.
    EXPECT_EQ(FindStoredSetting("frmMain", "Colour"), nullptr);
    EXPECT_EQ(FindStoredSetting("frmKaime", "Width"), nullptr);
}

}  // namespace
}  // namespace lunavel
