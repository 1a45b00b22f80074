#pragma once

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

}  // namespace lunavel
