#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// What the program remembers between runs: a store of text values by section and name, the typed
// helpers every window reads and writes through, and the one table of stored values with defaults.
namespace lunavel {

// Values are kept as text by section and name, whatever their type.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or nullopt when the value (or its section) is missing.
    virtual std::optional<std::string> Read(std::string_view section, std::string_view name) const = 0;
    // Stores the text, creating the section when missing.
    virtual void Write(std::string_view section, std::string_view name, std::string value) = 0;
};

// A store that lives in memory only (tests, headless runs).
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<std::string> Read(std::string_view section, std::string_view name) const override;
    void Write(std::string_view section, std::string_view name, std::string value) override;

private:
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> values_;
};

// The stored integer; `def` when missing or not a decimal integer.
int ReadIntSetting(const SettingsStore& store, std::string_view section, std::string_view name, int def);

// True for a non-zero integer, false for zero; `def` when missing or not a decimal integer.
bool ReadBoolSetting(const SettingsStore& store, std::string_view section, std::string_view name, bool def);

// The stored text as it stands; `def` when missing.
std::string ReadTextSetting(const SettingsStore& store, std::string_view section, std::string_view name,
                            std::string_view def);

// Stores the integer as decimal text: -1 → "-1".
void WriteIntSetting(SettingsStore& store, std::string_view section, std::string_view name, int value);

// Stores "1" for true and "0" for false.
void WriteBoolSetting(SettingsStore& store, std::string_view section, std::string_view name, bool value);

// Stores the text as it stands.
void WriteTextSetting(SettingsStore& store, std::string_view section, std::string_view name,
                      std::string_view value);

enum class SettingType { Integer, Boolean, Text };

// One stored value. When `computedDefault` is true the default depends on the screen or another
// window and `defaultValue` describes it; the reader computes it. Otherwise `defaultValue` is the
// default as stored text ("700", "0", "", an address).
struct StoredSetting {
    std::string_view section;
    std::string_view name;
    SettingType type;
    std::string_view defaultValue;
    bool computedDefault;
};

// The value with the table's default (a row whose default is computed or a name not in the table is
// a program error: std::logic_error).
int ReadIntSetting(const SettingsStore& store, std::string_view section, std::string_view name);
bool ReadBoolSetting(const SettingsStore& store, std::string_view section, std::string_view name);
std::string ReadTextSetting(const SettingsStore& store, std::string_view section, std::string_view name);

// Every value the program stores in the user's settings, in the order of the table.
std::span<const StoredSetting> StoredSettings();

// The row of section/name, or nullptr when the program stores no such value.
const StoredSetting* FindStoredSetting(std::string_view section, std::string_view name);

}  // namespace lunavel
