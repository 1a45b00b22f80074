#pragma once

#include <filesystem>

namespace lunavel::test {

// A writer of the results database killed in the middle of its transaction: a child begins a write,
// changes every runner (more than its one-page cache holds, so pages reach the file) and dies,
// leaving a hot journal beside `file`. Fails the test when it did not.
void KillResultsWriter(const std::filesystem::path& file);

}  // namespace lunavel::test
