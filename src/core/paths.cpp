#include "core/paths.h"

#include <cstdlib>

namespace lunavel {

namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path DefaultDataFolder() {
    if (const char* home = NonEmptyEnv("LUNAVEL_HOME")) return home;
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) return std::filesystem::path(xdg) / "Lunavel";
    const char* userHome = NonEmptyEnv("HOME");
    return std::filesystem::path(userHome != nullptr ? userHome : ".") / ".local/share/Lunavel";
}

}  // namespace lunavel
