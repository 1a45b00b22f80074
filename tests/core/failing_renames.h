#pragma once

#include <filesystem>
#include <functional>

namespace lunavel::test {

// While alive, every rename(2) of the core onto a path that `fails` accepts fails with ENOSPC (a
// full disk); every other rename goes through. core_tests is linked with --wrap=rename for this.
class FailingRenames {
public:
    explicit FailingRenames(std::function<bool(const std::filesystem::path& to)> fails);
    ~FailingRenames();
    FailingRenames(const FailingRenames&) = delete;
    FailingRenames& operator=(const FailingRenames&) = delete;
};

}  // namespace lunavel::test
