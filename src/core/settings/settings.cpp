#include "core/settings/settings.h"

#include <array>
#include <charconv>
#include <limits>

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
    StoredSetting{"frmDetail", "Top", SettingType::Integer, kCentredTop, true},
    StoredSetting{"frmDetail", "Left", SettingType::Integer, kCentredLeft, true},
    StoredSetting{"frmKaime", "Top", SettingType::Integer, kCentredTop, true},
    StoredSetting{"frmKaime", "Left", SettingType::Integer, kCentredLeft, true},
    StoredSetting{"frmGraph", "Top", SettingType::Integer,
                  "main window top + (main height div 2) - (own height div 2)", true},
    StoredSetting{"frmGraph", "Left", SettingType::Integer,
                  "main window left + (main width div 2) - (own width div 2)", true},
    StoredSetting{"frmGraph", "ShowPattern", SettingType::Boolean, "0", false},
    StoredSetting{"Data", "Provider", SettingType::Integer, "-1", false},
    StoredSetting{"Data", "UserID", SettingType::Text, "", false},
    // Kept encrypted by the sign-in dialog, never in the clear.
    StoredSetting{"Data", "Password", SettingType::Text, "", false},
    StoredSetting{"Data", "Dir", SettingType::Text,
                  "data folder + \"MOL\" in the download dialog; empty in the archive open dialog", true},
    // The key of the stored password is made from this phrase; a setting so that it is not only the
    // value every copy of the program shares.
    StoredSetting{"Data", "SignInPassPhrase", SettingType::Text, "Lv7mQ2xK", false},
    // Where the data service's settings file is fetched; a CA file that TLS peers are checked against
    // besides the system's store (empty: the system's store only).
    StoredSetting{"Data", "SettingsHost", SettingType::Text, "mol.lunavel.example", false},
    StoredSetting{"Data", "CAFile", SettingType::Text, "", false},
    StoredSetting{"URL", "Support", SettingType::Text, "https://lunavel.example/support/", false},
    StoredSetting{"URL", "Portal", SettingType::Text, "https://lunavel.example/data/", false},
    StoredSetting{"URL", "Home", SettingType::Text, "https://lunavel.example/", false},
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

std::optional<int> ParseDecimalInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars alone would accept a sign only as '-' and stop quietly at the first non-digit.
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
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

}  // namespace lunavel
