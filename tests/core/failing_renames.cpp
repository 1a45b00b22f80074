/*
 * Replaces rename for the tests through the linker's wrap of rename: while a FailingRenames object
 * holds a predicate, each rename onto a path it accepts fails with ENOSPC, and the rest reach the
 * real rename.
 */
#include "failing_renames.h"

#include <cerrno>
#include <utility>

namespace {

std::function<bool(const std::filesystem::path&)>& Fails() {
    // A function-local static, so the predicate exists before any wrapped rename can run.
    static std::function<bool(const std::filesystem::path&)> fails;
    return fails;
}

}  // namespace

extern "C" int __real_rename(const char* from, const char* to);

extern "C" int __wrap_rename(const char* from, const char* to) {
    if (Fails() && Fails()(to)) {
        errno = ENOSPC;
        return -1;
    }
    return __real_rename(from, to);
}

namespace lunavel::test {

FailingRenames::FailingRenames(std::function<bool(const std::filesystem::path& to)> fails) {
    Fails() = std::move(fails);
}

FailingRenames::~FailingRenames() {
    // Clearing the predicate lets later renames through again.
    Fails() = nullptr;
}

}  // namespace lunavel::test
