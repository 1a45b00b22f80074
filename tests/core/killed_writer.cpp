/*
 * Checks that a killed writer really leaves the results file half-changed: it snapshots the file
 * bytes, lets a forked child run the write, then checks that the child exited normally, that the
 * journal is non-empty and that the file bytes differ.
 */
#include "killed_writer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core/fileio.h"
#include "core/results/sqlite.h"

namespace lunavel::test {

void KillResultsWriter(const std::filesystem::path& file) {
    const std::string before = ReadFileBytes(file);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child exits with _exit right after the update, which skips destructors and atexit
    // handlers, so the open transaction is neither committed nor rolled back.
    if (child == 0) {
        sqlite::Database db(file, sqlite::Database::Mode::ReadWrite);
        // A one-page cache makes the update spill changed pages into the file before any commit.
        db.Exec("PRAGMA cache_size = 1");
        db.Exec("BEGIN IMMEDIATE");
        db.Exec("UPDATE runner SET finish = finish + 1, style = style || 'x'");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_GT(std::filesystem::file_size(file.string() + "-journal"), 0u);
    ASSERT_NE(ReadFileBytes(file), before) << "the killed write reached the file";
}

}  // namespace lunavel::test
