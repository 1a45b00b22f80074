#include "core/settings/settings.h"

#include <array>
#include <stdexcept>

#include "core/text/strings.h"

namespace lunavel {

namespace {

constexpr std::string_view kCentredTop = "(screen height div 2) - (window height div 2)";
constexpr std::string_view kCentredLeft = "(screen width div 2) - (window width div 2)";

constexpr std::array kStoredSettings{
    StoredSetting{"frmMain", "Height", SettingType::Integer, "700", false},
    StoredSetting{"frmMain", "Height2", SettingType::Integer, "700", false},
    StoredSetting{"frmMain", "Width", SettingType::Integer, "690", false},
    StoredSetting{"frmMain", "Top", SettingType::Integer, kCentredTop, true},
    StoredSetting{"frmMain", "Left", SettingType::Integer, kCentredLeft, true},
    StoredSetting{"frmMain", "Show3Sou", SettingType::Boolean, "0", false},
    StoredSetting{"frmMain", "AutoResize", SettingType::Boolean, "1", false},
    StoredSetting{"frmMain", "UserOddsMode", SettingType::Boolean, "0", false},
    // The race shown at the end (its date, course and number; "" for none), the grid's sort order and
    // which of the satellite windows were open: they come back at the next start.
    StoredSetting{"frmMain", "LastRace", SettingType::Text, "", false},
    StoredSetting{"frmMain", "SortKey", SettingType::Integer, "2", false},
    StoredSetting{"frmMain", "ShowMap", SettingType::Boolean, "0", false},
    StoredSetting{"frmMain", "ShowKaime", SettingType::Boolean, "0", false},
    StoredSetting{"frmMain", "ShowDetail", SettingType::Boolean, "0", false},
    StoredSetting{"frmDetail", "Top", SettingType::Integer, kCentredTop, true},
    StoredSetting{"frmDetail", "Left", SettingType::Integer, kCentredLeft, true},
    StoredSetting{"frmKaime", "Top", SettingType::Integer, kCentredTop, true},
    StoredSetting{"frmKaime", "Left", SettingType::Integer, kCentredLeft, true},
    StoredSetting{"frmGraph", "Top", SettingType::Integer,
                  "main window top + (main height div 2) - (own height div 2)", true},
    StoredSetting{"frmGraph", "Left", SettingType::Integer,
                  "main window left + (main width div 2) - (own width div 2)", true},
    StoredSetting{"frmGraph", "ShowPattern", SettingType::Boolean, "0", false},
    // The backtest window: its place and size, and its filters (texts of the choices; an empty
    // period is the library's whole range, "" elsewhere filters nothing).
    StoredSetting{"frmBacktest", "Top", SettingType::Integer, kCentredTop, true},
    StoredSetting{"frmBacktest", "Left", SettingType::Integer, kCentredLeft, true},
    StoredSetting{"frmBacktest", "Width", SettingType::Integer, "1120", false},
    StoredSetting{"frmBacktest", "Height", SettingType::Integer, "700", false},
    StoredSetting{"frmBacktest", "From", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "To", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Course", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Surface", SettingType::Integer, "0", false},
    StoredSetting{"frmBacktest", "Distance", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Class", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Type", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Mark", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Popularity", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Going", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Runners", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Frame", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Style", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Change", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Jockey", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "Trainer", SettingType::Text, "", false},
    StoredSetting{"frmBacktest", "By", SettingType::Text, "mark", false},
    // The statistics the backtest window analyses with, as StatsSourceText ("" the stored analysis).
    StoredSetting{"frmBacktest", "Stats", SettingType::Text, "", false},
    StoredSetting{"Data", "Provider", SettingType::Integer, "-1", false},
    StoredSetting{"Data", "UserID", SettingType::Text, "", false},
    // Kept encrypted by the sign-in dialog, never in the clear.
    StoredSetting{"Data", "Password", SettingType::Text, "", false},
    StoredSetting{"Data", "Dir", SettingType::Text,
                  "data folder + \"MOL\" in the download dialog; empty in the archive open dialog", true},
    // The key of passwords stored by earlier versions was made from this phrase; read only to move
    // such a password to the installation's own key (download/password.h).
    StoredSetting{"Data", "SignInPassPhrase", SettingType::Text, "Lv7mQ2xK", false},
    // Where the data service's settings file is fetched; a CA file that TLS peers are checked against
    // besides the system's store (empty: the system's store only).
    StoredSetting{"Data", "SettingsHost", SettingType::Text, "mol.lunavel.example", false},
    StoredSetting{"Data", "CAFile", SettingType::Text, "", false},
    // No byte for this many seconds ends a transfer of the download.
    StoredSetting{"Data", "TimeoutSeconds", SettingType::Integer, "30", false},
    // The proxy server of the download; its password as the sign-in password is kept (keyring or
    // the installation's key), never in the clear.
    StoredSetting{"Proxy", "Address", SettingType::Text, "", false},
    StoredSetting{"Proxy", "Port", SettingType::Integer, "0", false},
    StoredSetting{"Proxy", "UserID", SettingType::Text, "", false},
    StoredSetting{"Proxy", "Password", SettingType::Text, "", false},
    // The statistics the points come from (StatsSourceText: "" the data folder's Data/ first, then the
    // bundled set; "bundled"; "set:NAME" a built set).
    StoredSetting{"Statistics", "Source", SettingType::Text, "", false},
    StoredSetting{"URL", "Support", SettingType::Text, "https://lunavel.example/support/", false},
    StoredSetting{"URL", "Portal", SettingType::Text, "https://lunavel.example/data/", false},
    StoredSetting{"URL", "Home", SettingType::Text, "https://lunavel.example/", false},
    // The folder each file dialog last used (empty: none yet, the dialog's own start).
    StoredSetting{"Folders", "Archive", SettingType::Text, "", false},
    StoredSetting{"Folders", "BetText", SettingType::Text, "", false},
    StoredSetting{"Folders", "BuyFile", SettingType::Text, "", false},
    StoredSetting{"Folders", "IndexFile", SettingType::Text, "", false},
    StoredSetting{"Folders", "BatchBuyFile", SettingType::Text, "", false},
    StoredSetting{"Folders", "Html", SettingType::Text, "", false},
    StoredSetting{"Folders", "Backtest", SettingType::Text, "", false},
};

}  // namespace

std::optional<std::string> MemorySettingsStore::Read(std::string_view section, std::string_view name) const {
    const auto it = values_.find(std::pair{std::string(section), std::string(name)});
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemorySettingsStore::Write(std::string_view section, std::string_view name, std::string value) {
    values_[std::pair{std::string(section), std::string(name)}] = std::move(value);
}

int ReadIntSetting(const SettingsStore& store, std::string_view section, std::string_view name, int def) {
    const std::optional<std::string> text = store.Read(section, name);
    if (!text) return def;
    return ParseDecimalInt(*text).value_or(def);
}

bool ReadBoolSetting(const SettingsStore& store, std::string_view section, std::string_view name, bool def) {
    const std::optional<std::string> text = store.Read(section, name);
    if (!text) return def;
    const std::optional<int> value = ParseDecimalInt(*text);
    return value ? *value != 0 : def;
}

std::string ReadTextSetting(const SettingsStore& store, std::string_view section, std::string_view name,
                            std::string_view def) {
    return store.Read(section, name).value_or(std::string(def));
}

void WriteIntSetting(SettingsStore& store, std::string_view section, std::string_view name, int value) {
    store.Write(section, name, std::to_string(value));
}

void WriteBoolSetting(SettingsStore& store, std::string_view section, std::string_view name, bool value) {
    store.Write(section, name, value ? "1" : "0");
}

void WriteTextSetting(SettingsStore& store, std::string_view section, std::string_view name,
                      std::string_view value) {
    store.Write(section, name, std::string(value));
}

std::span<const StoredSetting> StoredSettings() {
    return kStoredSettings;
}

const StoredSetting* FindStoredSetting(std::string_view section, std::string_view name) {
    for (const StoredSetting& row : kStoredSettings)
        if (row.section == section && row.name == name) return &row;
    return nullptr;
}

namespace {

// The table's fixed default of a value; the readers without a default take theirs from here.
std::string_view TableDefault(std::string_view section, std::string_view name) {
    const StoredSetting* row = FindStoredSetting(section, name);
    if (row == nullptr || row->computedDefault) {
        throw std::logic_error("no fixed default for " + std::string(section) + "/" + std::string(name));
    }
    return row->defaultValue;
}

}  // namespace

int ReadIntSetting(const SettingsStore& store, std::string_view section, std::string_view name) {
    return ReadIntSetting(store, section, name, ParseDecimalInt(TableDefault(section, name)).value_or(0));
}

bool ReadBoolSetting(const SettingsStore& store, std::string_view section, std::string_view name) {
    return ReadBoolSetting(store, section, name,
                           ParseDecimalInt(TableDefault(section, name)).value_or(0) != 0);
}

std::string ReadTextSetting(const SettingsStore& store, std::string_view section, std::string_view name) {
    return ReadTextSetting(store, section, name, TableDefault(section, name));
}

}  // namespace lunavel
