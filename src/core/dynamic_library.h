#pragma once

#include <optional>

#include <dlfcn.h>

namespace lunavel {

// A system library opened by its name at its first use and kept for the rest of the run. The
// download's libraries are opened so: linked, they and the dozens of libraries they bring would be
// loaded at every start of the program, most of which never downloads anything.
class DynamicLibrary {
public:
    explicit DynamicLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Points `function` at the library's function of that name (or one of the libraries it brings);
    // false, with `function` null, when the library or the function is missing.
    template <typename Function>
    bool Bind(Function*& function, const char* name) const {
        function = handle_ != nullptr ? reinterpret_cast<Function*>(::dlsym(handle_, name)) : nullptr;
        return function != nullptr;
    }

private:
    void* handle_;
};

// A table of a library's functions, filled by `bind(library, table)` the first time it is asked
// for and kept; null when the library cannot be opened or `bind` returns false. Call it from one
// place per table (each place keeps its own).
template <typename Table, typename Bind>
const Table* OpenOnce(const char* soname, Bind bind) {
    static const std::optional<Table> table = [&]() -> std::optional<Table> {
        static const DynamicLibrary library(soname);
        Table functions;
        if (!bind(library, functions)) return std::nullopt;
        return functions;
    }();
    return table ? &*table : nullptr;
}

}  // namespace lunavel
